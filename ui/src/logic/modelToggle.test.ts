import assert from "node:assert/strict";
import { test } from "node:test";
import { kBuiltinModels, modelFamily, modelToggleLabel, nextModel } from "./modelToggle";

test("the toggle label: Auto, the label's first word, or a word of an unknown id", () => {
  const cases: [string, string][] = [
    ["", "Auto"],
    ["claude-opus-4-6", "Opus"],
    ["claude-sonnet-4-6", "Sonnet"],
    ["claude-fable-9", "Fable"],
    ["mystery", "Mystery"],
  ];
  for (const [model, expected] of cases) assert.equal(modelToggleLabel(model, []), expected, model);
  assert.equal(modelToggleLabel("m1", [{ id: "m1", label: "Nova Large" }]), "Nova");
  assert.equal(modelToggleLabel("claude-opus-4-6", [{ id: "m1", label: "Nova" }]), "Opus");
});

test("families colour the toggle", () => {
  assert.equal(modelFamily("claude-opus-4-6"), "opus");
  assert.equal(modelFamily("claude-haiku-4-5"), "haiku");
  assert.equal(modelFamily("claude-sonnet-4-6"), "sonnet");
  assert.equal(modelFamily(""), null);
});

test("cycling moves to the next model, wraps, and starts over from outside the list", () => {
  const cycle = kBuiltinModels.map((m) => m.id);
  const cases: [string, string | null][] = [
    ["claude-opus-4-6", "claude-haiku-4-5"],
    ["claude-haiku-4-5", "claude-sonnet-4-6"],
    ["claude-other", "claude-sonnet-4-6"],
    ["", "claude-sonnet-4-6"],
  ];
  for (const [current, expected] of cases) assert.equal(nextModel(current, cycle), expected, current);
  assert.equal(nextModel("claude-opus-4-6", []), null);
});
