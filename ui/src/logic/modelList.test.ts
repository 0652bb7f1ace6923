import assert from "node:assert/strict";
import { test } from "node:test";
import { modelListFrom } from "./modelList";
import { kBuiltinModels } from "./modelToggle";

test("the model list: published entries, or the built-in list", () => {
  const builtIn = kBuiltinModels.map((m) => m.id);
  const cases: [string, Record<string, unknown> | null, string[]][] = [
    ["no document", null, builtIn],
    ["an empty list", { models: [] }, builtIn],
    ["not a list", { models: "claude-x" }, builtIn],
    ["only broken entries", { models: [null, 3, { label: "No id" }] }, builtIn],
    ["the published list, in its order", { models: [{ id: "b", label: "B" }, { id: "a", label: "A" }] }, ["b", "a"]],
    ["broken entries dropped", { models: [{ id: "a", label: "A" }, "x", { id: 5 }] }, ["a"]],
  ];
  for (const [name, data, want] of cases) assert.deepEqual(modelListFrom(data).map((m) => m.id), want, name);
  assert.equal(modelListFrom({ models: [{ id: "a" }] })[0]?.label, "a", "a missing label shows the id");
});
