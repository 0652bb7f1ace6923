import assert from "node:assert/strict";
import { test } from "node:test";
import { defaultSettings, type DesktopSettings } from "./settingsModel";
import { failedFields, setField } from "./settingsRollback";

function with_(patch: (s: DesktopSettings) => void): DesktopSettings {
  const s = defaultSettings();
  patch(s);
  return s;
}

test("a failed save rolls back what it carried, but not what changed again since it was sent", () => {
  const cases: [string, DesktopSettings, DesktopSettings, DesktopSettings, [string, unknown][]][] = [
    ["nothing changed: nothing to undo", defaultSettings(), defaultSettings(), defaultSettings(), []],
    [
      "one switch goes back to the stored value",
      defaultSettings(),
      with_((s) => (s.ui.autoScroll = false)),
      with_((s) => (s.ui.autoScroll = false)),
      [["ui.autoScroll", true]],
    ],
    [
      "two changes of one burst go back to the stored value, not to the one in between",
      with_((s) => (s.ui.fontSize = "small")),
      with_((s) => (s.ui.fontSize = "large")),
      with_((s) => (s.ui.fontSize = "large")),
      [["ui.fontSize", "small"]],
    ],
    [
      "a field changed again while the write was on its way is left to its own save",
      defaultSettings(),
      with_((s) => (s.claude.model = "claude-opus-4-6")),
      with_((s) => (s.claude.model = "claude-haiku-4-5")),
      [],
    ],
    [
      "a list compares by content",
      defaultSettings(),
      with_((s) => (s.claude.quickToggle = ["claude-sonnet-4-6", "claude-haiku-4-5"])),
      with_((s) => (s.claude.quickToggle = ["claude-sonnet-4-6", "claude-haiku-4-5"])),
      [["claude.quickToggle", ["claude-sonnet-4-6", "claude-opus-4-6", "claude-haiku-4-5"]]],
    ],
    [
      "fields of every group, in group order",
      defaultSettings(),
      with_((s) => {
        s.notification.workComplete = false;
        s.claude.maxTurns = 7;
      }),
      with_((s) => {
        s.notification.workComplete = false;
        s.claude.maxTurns = 7;
      }),
      [
        ["claude.maxTurns", 0],
        ["notification.workComplete", true],
      ],
    ],
  ];
  for (const [name, stored, sent, current, expected] of cases) {
    assert.deepEqual(
      failedFields(stored, sent, current).map((f) => [f.path, f.stored]),
      expected,
      name,
    );
  }
});

test("setField writes only the groups' own fields", () => {
  const s = defaultSettings();
  setField(s, "ui.autoScroll", false);
  setField(s, "ui.__proto__", { polluted: true });
  setField(s, "other.field", 1);
  setField(s, "ui", 1);
  assert.equal(s.ui.autoScroll, false);
  assert.deepEqual(Object.keys(s.ui).sort(), ["autoScroll", "fontSize", "language", "toolBlocksExpanded"]);
  assert.equal(({} as Record<string, unknown>)["polluted"], undefined);
});
