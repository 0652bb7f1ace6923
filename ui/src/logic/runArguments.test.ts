import assert from "node:assert/strict";
import { test } from "node:test";
import { runOptions, userSystemPrompt } from "./runArguments";

test("run options from stored settings", () => {
  const cases: [string, unknown, string, string | null, string | null, Record<string, unknown>][] = [
    ["defaults add nothing", { model: "", maxTurns: 0, permissionMode: false }, "desktop", null, null, {}],
    ["all set", { model: "claude-opus-4-6", maxTurns: 10, permissionMode: true }, "desktop", "s1", "k", { model: "claude-opus-4-6", maxTurns: 10, permissionMode: true, sessionId: "s1", apiKey: "k" }],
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
