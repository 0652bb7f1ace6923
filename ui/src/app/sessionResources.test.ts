import assert from "node:assert/strict";
import { test } from "node:test";
import { kStopOrder, SessionResources } from "./sessionResources";

test("stop-all ends every running resource once, in the fixed order, whatever the start order", () => {
  const resources = new SessionResources();
  const stopped: string[] = [];
  const started = [...kStopOrder].reverse();
  for (const name of started) resources.track(name, () => stopped.push(name));
  assert.deepEqual(resources.stopAll(), [...kStopOrder]);
  assert.deepEqual(stopped, [...kStopOrder]);
  assert.deepEqual(resources.stopAll(), [], "a second stop-all finds nothing running");
});

test("restarting a resource stops the earlier instance; a failing stop does not block the others", () => {
  const resources = new SessionResources();
  const stopped: string[] = [];
  resources.track("heartbeat", () => stopped.push("heartbeat#1"));
  resources.track("heartbeat", () => stopped.push("heartbeat#2"));
  resources.track("modelListListener", () => {
    throw new Error("already gone");
  });
  resources.track("alertRunner", () => stopped.push("alertRunner"));
  const warn = console.warn;
  console.warn = () => undefined;
  try {
    resources.stopAll();
  } finally {
    console.warn = warn;
  }
  assert.deepEqual(stopped, ["heartbeat#1", "heartbeat#2", "alertRunner"]);
  assert.equal(resources.isRunning("modelListListener"), false);
});
