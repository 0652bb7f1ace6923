import assert from "node:assert/strict";
import { test } from "node:test";
import { runOptions, userSystemPrompt } from "./runArguments";

const kSession = "5b1e3c9a-7f2d-4e8b-a6c1-0d9f8e7a6b5c";

test("run options from stored settings", () => {
  const cases: [string, unknown, string, string | null, string | null, Record<string, unknown>][] = [
    ["defaults add nothing", { model: "", maxTurns: 0, permissionMode: false }, "desktop", null, null, {}],
    ["all set", { model: "claude-opus-4-6", maxTurns: 10, permissionMode: true }, "desktop", kSession, "k", { model: "claude-opus-4-6", maxTurns: 10, permissionMode: true, sessionId: kSession, apiKey: "k" }],
    // A project document that anyone with access writes: only a session id goes after "--resume".
    ["an upper-case session id is one", {}, "desktop", kSession.toUpperCase(), null, { sessionId: kSession.toUpperCase() }],
    ["an option in place of the session id is dropped", {}, "desktop", "--mcp-config=/tmp/evil.json", null, {}],
    ["a session id with more after it is dropped", {}, "desktop", `${kSession} --dangerously-skip-permissions`, null, {}],
    ["a short id is dropped", {}, "desktop", "s1", null, {}],
    ["a fractional turn limit is no limit", { maxTurns: 2.5 }, "desktop", null, null, {}],
    ["a turn limit written as text is no limit", { maxTurns: "10" }, "desktop", null, null, {}],
    ["a negative or huge turn limit is no limit", { maxTurns: -3 }, "desktop", null, null, {}],
    ["a turn limit above 32 bits is no limit", { maxTurns: 2 ** 33 }, "desktop", null, null, {}],
    ["a non-text model is the default", { model: 7 }, "desktop", null, null, {}],
    ["permission mode as text is off", { permissionMode: "true" }, "desktop", null, null, {}],
    ["a phone prompt always approves tools", { permissionMode: false }, "mobile", null, null, { permissionMode: true }],
    ["a missing group is the defaults", null, "schedule", null, null, {}],
  ];
  for (const [name, claude, source, session, key, want] of cases) {
    assert.deepEqual(runOptions(claude, source, session, key), want, name);
  }
});

test("the user's system prompt is taken only as text", () => {
  assert.equal(userSystemPrompt({ systemPrompt: "Be brief" }), "Be brief");
  assert.equal(userSystemPrompt({ systemPrompt: ["x"] }), "");
  assert.equal(userSystemPrompt(undefined), "");
});
