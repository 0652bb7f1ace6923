import assert from "node:assert/strict";
import { test } from "node:test";
import { groupPins, mergePins, type Pin } from "./pinList";
import { assembleSystemPrompt, kMobileBlock, kPinBlock } from "./systemPrompt";

const pin = (id: string, type: string, content: string, createdAt: number, source: Pin["_source"]): Pin => ({
  id,
  type,
  content,
  description: "",
  tag: "",
  createdAt,
  _source: source,
});

test("a pin in both collections shows once, from the shared one, and the list is ordered by time", () => {
  const shared = [pin("s1", "NOTE", "n", 30, "shared"), pin("s2", "LINK", "l", 10, "shared")];
  const legacy = [pin("l1", "NOTE", "n", 5, "legacy"), pin("l2", "FILE", "f", 0, "legacy"), pin("l3", "CRED", "c", 10, "legacy")];
  assert.deepEqual(
    mergePins(shared, legacy).map((p) => p.id),
    ["l2", "s2", "l3", "s1"],
  );
});

test("groups in sheet order; a pin without type is a note; unknown types are left out", () => {
  const groups = groupPins([pin("a", "", "x", 0, "shared"), pin("b", "VERSION", "1", 0, "shared"), pin("c", "WEIRD", "w", 0, "shared"), pin("d", "NOTE", "y", 0, "shared")]);
  assert.deepEqual(
    groups.map((g) => [g.type, g.pins.map((p) => p.id)]),
    [
      ["VERSION", ["b"]],
      ["NOTE", ["a", "d"]],
    ],
  );
});

test("system prompt: blocks in order, pins limited to the 50 newest, mobile block only for phones", () => {
  const pins = Array.from({ length: 53 }, (_, i) => ({ type: "NOTE", content: `n${i}`, description: i === 52 ? "last" : "" }));
  const text = assembleSystemPrompt({ pins, mobile: true, userPrompt: "Answer in Korean." });
  assert.ok(text.startsWith(kPinBlock));
  assert.ok(!text.includes("- [NOTE] n2\n"), "the 3 oldest are left out");
  assert.ok(text.includes("- [NOTE] n3\n"));
  assert.ok(text.includes("- [NOTE] n52 — last"));
  assert.ok(text.indexOf("Current pins for this project:") < text.indexOf(kMobileBlock));
  assert.ok(text.endsWith(`${kMobileBlock}\nAnswer in Korean.`));
  const desktop = assembleSystemPrompt({ pins: [], mobile: false, userPrompt: "" });
  assert.ok(!desktop.includes("Current pins") && !desktop.includes(kMobileBlock));
});
