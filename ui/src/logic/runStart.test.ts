import assert from "node:assert/strict";
import { test } from "node:test";
import { afterStatus, startRun } from "./runStart";

const settle = () => new Promise((r) => setTimeout(r, 0));

/**
 * A cloud that records writes in the order they were sent and answers the status write only when told;
 * the host records when Claude started.
 */
function fakeWorld(apiKey: Promise<string | null> = Promise.resolve("key")) {
  const order: string[] = [];
  const warnings: string[] = [];
  let ackStatus: () => void = () => undefined;
  let failStatus: (e: Error) => void = () => undefined;
  const statusWritten = new Promise<void>((resolve, reject) => {
    ackStatus = resolve;
    failStatus = reject;
  });
  const run = startRun<string>({
    writeStatus: () => {
      order.push("status");
      return { path: "projects/p/messages/s1", written: statusWritten };
    },
    applySize: () => order.push("charCount"),
    readApiKey: () => apiKey,
    startClaude: (key) => {
      order.push(`claude(${key})`);
      return Promise.resolve("answer");
    },
    warn: (text) => warnings.push(text),
  });
  const answer = afterStatus(run, () => {
    order.push("answer");
    return Promise.resolve();
  });
  return { run, order, warnings, answer, ackStatus, failStatus };
}

test("the status write, then the size, then Claude, without waiting for the cloud; the answer after the acknowledgement", async () => {
  const cases: { name: string; end: (w: ReturnType<typeof fakeWorld>) => void; stored: boolean; warned: boolean }[] = [
    { name: "acknowledged", end: (w) => w.ackStatus(), stored: true, warned: false },
    { name: "refused", end: (w) => w.failStatus(new Error("permission-denied")), stored: false, warned: true },
  ];
  for (const c of cases) {
    const w = fakeWorld();
    assert.equal(w.run.statusPath, "projects/p/messages/s1", `${c.name}: the path is known at once`);
    assert.deepEqual(w.order, ["status", "charCount"], `${c.name}: the size never goes before the status`);
    assert.equal(await w.run.outcome, "answer");
    await settle();
    assert.deepEqual(w.order, ["status", "charCount", "claude(key)"], `${c.name}: Claude started with the cloud silent`);
    c.end(w);
    assert.equal(await w.run.statusStored, c.stored, c.name);
    await w.answer;
    assert.deepEqual(w.order, ["status", "charCount", "claude(key)", "answer"], c.name);
    assert.equal(w.warnings.length > 0, c.warned, `${c.name}: ${w.warnings.join()}`);
    if (c.warned) assert.match(w.warnings[0] ?? "", /permission-denied/);
  }
});

test("a stored API key that cannot be read starts Claude without one", async () => {
  const w = fakeWorld(Promise.reject(new Error("keyring locked")));
  await w.run.outcome;
  assert.deepEqual(w.order, ["status", "charCount", "claude(null)"]);
});

test("a cloud that never answers holds back the answer only, never the run", async () => {
  const w = fakeWorld();
  await w.run.outcome;
  await settle();
  assert.equal(w.order.includes("answer"), false);
  w.ackStatus();
  await w.answer;
  assert.equal(w.order.at(-1), "answer");
});
