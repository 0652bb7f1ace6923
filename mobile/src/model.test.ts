import assert from "node:assert/strict";
import { test } from "node:test";
import {
  conversationOrder,
  deliveryStates,
  readMessage,
  readProject,
  safeWebAddress,
  signInErrorKey,
  type Message,
} from "./model";

const stamp = (ms: number) => ({ toMillis: () => ms });

test("documents of the wrong shape read as absent fields, never as a crash", () => {
  const cases: [Record<string, unknown>, Partial<Message> | null][] = [
    [{ role: "assistant", text: "hi", time: stamp(5) }, { role: "assistant", text: "hi", timeMs: 5 }],
    [{ role: "assistant", text: 42, steps: "x", todos: [null, 3] }, { text: "", steps: [], todos: [] }],
    [{ role: "owner", text: "x" }, null],
    [{ text: "no role" }, null],
    [{ role: "user", type: "file", text: "see", imageName: 7 }, { attachmentName: "file", text: "see" }],
    [{ role: "user", type: "image", imageName: "a.png" }, { attachmentName: "a.png" }],
    [{ role: "status", steps: [{ text: "Reading", done: true }, { text: 1, done: "yes" }] },
      { steps: [{ text: "Reading", done: true }, { text: "", done: false }] }],
    [{ role: "status", todos: [{ content: "a", status: "weird" }, { content: "b", status: "completed", priority: "high" }] },
      { todos: [{ content: "a", status: "pending", priority: "" }, { content: "b", status: "completed", priority: "high" }] }],
    [{ role: "assistant", sendfileData: { name: "r.pdf", size: 10, downloadURL: "javascript:alert(1)" } }, { sentFile: null }],
    [{ role: "assistant", sendfileData: { name: "r.pdf", size: -1, downloadURL: "http://127.0.0.1/x" } },
      { sentFile: { name: "r.pdf", size: 0, url: "http://127.0.0.1/x", expired: false } }],
    [{ role: "user", time: { toMillis: () => "soon" } }, { timeMs: null }],
    // Read as the page reads it: a plain number is a time too, a throwing toMillis is none.
    [{ role: "user", time: 1234 }, { timeMs: 1234 }],
    [{ role: "user", time: { toMillis: () => { throw new Error("x"); } } }, { timeMs: null }],
  ];
  for (const [data, expected] of cases) {
    const m = readMessage("id", data);
    if (expected === null) assert.equal(m, null, JSON.stringify(data));
    else for (const [k, v] of Object.entries(expected)) assert.deepEqual(m?.[k as keyof Message], v, `${JSON.stringify(data)} ${k}`);
  }
  assert.deepEqual(readProject("p", { name: ["x"], processing: "true", path: "/w", teamMode: "true" }), {
    id: "p", name: "(unnamed)", path: "/w", processing: false, createdAtMs: 0, team: false,
  });
});

test("the conversation shows from the last divider, oldest first, unsent last", () => {
  const m = (id: string, role: Message["role"], t: number | null): Message => ({
    id, role, text: id, attachmentName: null, steps: [], todos: [], sentFile: null, tools: [], questions: [], timeMs: t, pending: false, retry: undefined, rateLimit: undefined, runCost: undefined,
  });
  const shown = conversationOrder([m("e", "user", null), m("c", "divider", 3), m("a", "user", 1), m("d", "assistant", 4), m("b", "divider", 2)]);
  assert.deepEqual(shown.map((x) => x.id), ["c", "d", "e"]);
});

test("addresses are made safe", () => {
  assert.equal(safeWebAddress("HTTPS://x.test/a"), "HTTPS://x.test/a");
  assert.equal(safeWebAddress("data:text/html,x"), "");
});

test("sign-in failures read as the phone's sentences; unknown codes keep the service's text", () => {
  const rows: [string, string | null][] = [
    ["auth/invalid-credential", "phone_error_wrong_login"],
    ["auth/user-not-found", "phone_error_wrong_login"],
    ["auth/too-many-requests", "phone_error_too_many"],
    ["auth/network-request-failed", "phone_error_network"],
    ["auth/something-new", null],
    ["", null],
  ];
  for (const [code, key] of rows) assert.equal(signInErrorKey(code), key, code);
});

test("each prompt shows whether it is on its way, waiting for the desktop or running", () => {
  const m = (id: string, role: Message["role"], pending = false): Message => ({
    id, role, text: id, attachmentName: null, steps: [], todos: [], sentFile: null, tools: [], questions: [], timeMs: null, pending,
    retry: undefined, rateLimit: undefined, runCost: undefined,
  });
  const rows: [string, Message[], boolean, Record<string, string>][] = [
    ["answered prompts have no state", [m("u1", "user"), m("a1", "assistant")], false, {}],
    ["the first open prompt runs, later ones wait", [m("a0", "assistant"), m("u1", "user"), m("s", "status"), m("u2", "user"), m("u3", "user")], true,
      { u1: "running", u2: "queued", u3: "queued" }],
    ["nothing runs: open prompts wait for the desktop", [m("u1", "user")], false, { u1: "queued" }],
    ["a prompt the cloud has not taken is sending, and does not run", [m("u1", "user", true), m("u2", "user")], true, { u1: "sending", u2: "running" }],
    ["an error ends the prompt before it", [m("u1", "user"), m("e", "error"), m("u2", "user")], false, { u2: "queued" }],
  ];
  for (const [name, list, processing, want] of rows) assert.deepEqual(Object.fromEntries(deliveryStates(list, processing)), want, name);
});
