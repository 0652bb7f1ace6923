import assert from "node:assert/strict";
import { test } from "node:test";
import type { PermissionMode } from "./permissionMode";
import { runOptions, userSystemPrompt } from "./runArguments";

const kSession = "5b1e3c9a-7f2d-4e8b-a6c1-0d9f8e7a6b5c";

test("run options from stored settings", () => {
  const cases: [string, unknown, PermissionMode, string | null, string | null, Record<string, unknown>][] = [
    ["defaults add only the mode", { model: "", maxTurns: 0, permissionMode: false }, "ask", null, null, {}],
    ["all set", { model: "claude-opus-4-6", maxTurns: 10, permissionMode: true }, "approve_all", kSession, "k", { model: "claude-opus-4-6", maxTurns: 10, sessionId: kSession, apiKey: "k" }],
    // A project document that anyone with access writes: only a session id goes after "--resume".
    ["an upper-case session id is one", {}, "ask", kSession.toUpperCase(), null, { sessionId: kSession.toUpperCase() }],
    ["an option in place of the session id is dropped", {}, "ask", "--mcp-config=/tmp/evil.json", null, {}],
    ["a session id with more after it is dropped", {}, "ask", `${kSession} --dangerously-skip-permissions`, null, {}],
    ["a short id is dropped", {}, "ask", "s1", null, {}],
    ["a fractional turn limit is no limit", { maxTurns: 2.5 }, "ask", null, null, {}],
    ["a turn limit written as text is no limit", { maxTurns: "10" }, "ask", null, null, {}],
    ["a negative or huge turn limit is no limit", { maxTurns: -3 }, "ask", null, null, {}],
    ["a turn limit above 32 bits is no limit", { maxTurns: 2 ** 33 }, "ask", null, null, {}],
    ["a non-text model is the default", { model: 7 }, "ask", null, null, {}],
    ["the stored switch never overrides the mode given", { permissionMode: true }, "read_only", null, null, {}],
    ["a missing group is the defaults", null, "ask", null, null, {}],
  ];
  for (const [name, claude, mode, session, key, want] of cases) {
    assert.deepEqual(runOptions(claude, mode, session, key), { permissionMode: mode, ...want }, name);
  }
});

test("the user's system prompt is taken only as text", () => {
  assert.equal(userSystemPrompt({ systemPrompt: "Be brief" }), "Be brief");
  assert.equal(userSystemPrompt({ systemPrompt: ["x"] }), "");
  assert.equal(userSystemPrompt(undefined), "");
});
