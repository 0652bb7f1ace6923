import assert from "node:assert/strict";
import { test } from "node:test";
import { defaultSettings, fontSizeClass, kDefaultSettings, mergeStoredSettings, storedModel } from "./settingsModel";

const kDefaultToggle = ["claude-sonnet-4-6", "claude-opus-4-6", "claude-haiku-4-5"];

test("a missing document gives the defaults", () => {
  assert.deepEqual(mergeStoredSettings(null), defaultSettings());
  assert.deepEqual(defaultSettings().claude.quickToggle, kDefaultToggle);
  assert.equal(defaultSettings().ui.fontSize, "medium");
});

test("stored fields are laid over each default group, leaving the other fields at their defaults", () => {
  const merged = mergeStoredSettings({
    claude: { model: "claude-opus-4-6", maxTurns: 5 },
    ui: { language: "ko" },
    notification: { workComplete: false },
    updatedAt: "ignored",
  });
  assert.equal(merged.claude.model, "claude-opus-4-6");
  assert.equal(merged.claude.maxTurns, 5);
  assert.equal(merged.claude.systemPrompt, "");
  assert.equal(merged.claude.permissionMode, false);
  assert.equal(merged.ui.language, "ko");
  assert.equal(merged.ui.fontSize, "medium");
  assert.equal(merged.ui.autoScroll, true);
  assert.equal(merged.notification.workComplete, false);
  assert.equal("updatedAt" in merged, false);
});

test("a stored quick-toggle list is taken only with at least two entries", () => {
  const cases: [string, unknown, string[]][] = [
    ["one entry is replaced by the default three", ["claude-opus-4-6"], kDefaultToggle],
    ["an empty list is replaced", [], kDefaultToggle],
    ["not a list is replaced", "claude-opus-4-6", kDefaultToggle],
    ["two entries are kept", ["a", "b"], ["a", "b"]],
    ["three entries are kept", ["a", "b", "c"], ["a", "b", "c"]],
  ];
  for (const [name, quickToggle, expected] of cases) {
    const merged = mergeStoredSettings({ claude: { quickToggle, model: "m" } });
    assert.deepEqual(merged.claude.quickToggle, expected, name);
    assert.equal(merged.claude.model, "m", name);
  }
});

test("groups that are not objects are ignored", () => {
  assert.deepEqual(mergeStoredSettings({ claude: "x", ui: ["small"], notification: null }), defaultSettings());
});

test("merged and default copies never share state with the constant defaults", () => {
  const merged = mergeStoredSettings({ claude: { quickToggle: ["a", "b"] } });
  const fresh = defaultSettings();
  fresh.claude.quickToggle.push("x");
  fresh.ui.fontSize = "large";
  merged.claude.quickToggle.push("y");
  assert.deepEqual(kDefaultSettings.claude.quickToggle, kDefaultToggle);
  assert.equal(kDefaultSettings.ui.fontSize, "medium");
  assert.deepEqual(defaultSettings().claude.quickToggle, kDefaultToggle);
});

test("font size classes and the followed model", () => {
  assert.deepEqual(["small", "medium", "large", "huge"].map(fontSizeClass), [
    "font-small",
    "font-medium",
    "font-large",
    "font-medium",
  ]);
  assert.equal(storedModel({ claude: { model: "claude-haiku-4-5" } }), "claude-haiku-4-5");
  assert.equal(storedModel({ claude: {} }), "", "a missing model counts as empty");
  assert.equal(storedModel({ ui: {} }), "");
  assert.equal(storedModel(null), "");
});

test("stored fields of the wrong type read as the defaults", () => {
  const merged = mergeStoredSettings({
    claude: { model: 7, maxTurns: "10", permissionMode: "yes", systemPrompt: ["x"], quickToggle: ["a", 5, "b"] },
    ui: { autoScroll: "false", fontSize: "large" },
    notification: { workComplete: null },
  });
  assert.equal(merged.claude.model, "");
  assert.equal(merged.claude.maxTurns, 0);
  assert.equal(merged.claude.permissionMode, false);
  assert.equal(merged.claude.systemPrompt, "");
  assert.deepEqual(merged.claude.quickToggle, ["a", "b"]);
  assert.equal(merged.ui.autoScroll, true);
  assert.equal(merged.ui.fontSize, "large");
  assert.equal(merged.notification.workComplete, true);
});
