import assert from "node:assert/strict";
import { test } from "node:test";
import { kBuiltinModels } from "./modelToggle";
import { quickToggleRows, toggleQuickModel } from "./quickToggle";

const sonnet = "claude-sonnet-4-6";
const opus = "claude-opus-4-6";
const haiku = "claude-haiku-4-5";
const fable = { id: "claude-fable-5", label: "Fable 5" };
const four = [...kBuiltinModels, fable];

test("ticking and unticking keeps the list at 2 or 3 models", () => {
  const cases: [string, string[], string, boolean, string[] | null][] = [
    ["a fourth model cannot be ticked while three are chosen", [sonnet, opus, haiku], fable.id, true, null],
    ["a third model is appended", [sonnet, opus], fable.id, true, [sonnet, opus, fable.id]],
    ["neither of two can be unticked", [sonnet, opus], opus, false, null],
    ["the first of two cannot be unticked either", [sonnet, opus], sonnet, false, null],
    ["one of three is removed, order kept", [sonnet, opus, haiku], opus, false, [sonnet, haiku]],
    ["ticking a chosen model changes nothing", [sonnet, opus], opus, true, [sonnet, opus]],
    ["unticking a model not chosen changes nothing", [sonnet, opus], haiku, false, [sonnet, opus]],
    ["a list stored longer than 3 can shrink", [sonnet, opus, haiku, fable.id], haiku, false, [sonnet, opus, fable.id]],
    ["a list stored longer than 3 swaps a retired model but never grows", [sonnet, opus, haiku, "claude-old-1"], fable.id, true, [sonnet, opus, haiku, fable.id]],
  ];
  for (const [name, chosen, id, checked, expected] of cases) {
    assert.deepEqual(toggleQuickModel(chosen, id, checked, four), expected, name);
  }
});

test("a retired model gives way to the newly ticked one instead of locking the list", () => {
  const published = [fable, { id: "claude-nova-1", label: "Nova 1" }, { id: "claude-lumen-2", label: "Lumen 2" }];
  const chosen = [sonnet, opus, haiku];
  const rows = quickToggleRows(published, chosen);
  assert.deepEqual(
    rows.map((r) => [r.checked, r.disabled]),
    [
      [false, false],
      [false, false],
      [false, false],
    ],
    "no row is disabled while the chosen models are all retired",
  );
  const once = toggleQuickModel(chosen, fable.id, true, published);
  assert.deepEqual(once, [opus, haiku, fable.id], "the first retired id gives way");
  const twice = toggleQuickModel(once ?? [], "claude-nova-1", true, published);
  assert.deepEqual(twice, [haiku, fable.id, "claude-nova-1"]);
  assert.equal(toggleQuickModel(twice ?? [], "claude-lumen-2", true, published)?.length, 3);
});

test("rows follow the model list: checked when chosen, unchecked ones disabled while three are chosen", () => {
  const full = quickToggleRows(four, [sonnet, opus, haiku]);
  assert.deepEqual(
    full.map((r) => [r.id, r.label, r.checked, r.disabled]),
    [
      [sonnet, "Sonnet 4.6", true, false],
      [opus, "Opus 4.6", true, false],
      [haiku, "Haiku 4.5", true, false],
      [fable.id, "Fable 5", false, true],
    ],
  );
  const two = quickToggleRows(four, [sonnet, fable.id]);
  assert.deepEqual(
    two.map((r) => [r.checked, r.disabled]),
    [
      [true, false],
      [false, false],
      [false, false],
      [true, false],
    ],
  );
});
