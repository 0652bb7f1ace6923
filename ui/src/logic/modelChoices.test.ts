import assert from "node:assert/strict";
import { test } from "node:test";
import { modelChoices, selectedModelValue } from "./modelChoices";
import { kBuiltinModels } from "./modelToggle";

test("the model select offers the published list, or the built-in one while there is none", () => {
  const builtIn = kBuiltinModels.map((m) => m.id);
  assert.deepEqual(modelChoices(undefined).map((m) => m.id), builtIn);
  assert.deepEqual(modelChoices([]).map((m) => m.id), builtIn);
  const published = [
    { id: "b", label: "B" },
    { id: "a", label: "A" },
  ];
  assert.deepEqual(modelChoices(published), published, "in list order");
});

test("the selection survives a rebuild only while the list offers it", () => {
  const choices = [
    { id: "claude-opus-4-6", label: "Opus 4.6" },
    { id: "claude-fable-5", label: "Fable 5" },
  ];
  const cases: [string, string, string][] = [
    ["a model still offered stays selected", "claude-fable-5", "claude-fable-5"],
    ["a model the list no longer has leaves Default", "claude-sonnet-4-6", ""],
    ["Default stays Default", "", ""],
  ];
  for (const [name, wanted, expected] of cases) assert.equal(selectedModelValue(wanted, choices), expected, name);
});
