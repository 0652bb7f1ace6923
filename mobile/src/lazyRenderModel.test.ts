import assert from "node:assert/strict";
import { test } from "node:test";
import { estimatedAnswerHeight, RememberedHeights, sliceParts } from "./lazyRenderModel";

test("parts are joined into pieces up to the limit, in order, never split and never empty", () => {
  const cases: [string, string[], number, string[]][] = [
    ["small parts share a piece", ["ab", "cd", "ef"], 4, ["abcd", "ef"]],
    ["a part over the limit stands alone", ["a", "0123456789", "b"], 4, ["a", "0123456789", "b"]],
    ["exactly the limit fits", ["ab", "cd"], 4, ["abcd"]],
    ["empty parts vanish", ["", "ab", "", ""], 4, ["ab"]],
    ["nothing gives no pieces", [], 4, []],
  ];
  for (const [name, parts, limit, expected] of cases) {
    const pieces = sliceParts(parts, limit);
    assert.deepEqual(pieces, expected, name);
    assert.equal(pieces.join(""), parts.join(""), `${name}: the text is kept whole`);
  }
});

test("an answer's expected height grows with its lines and wrapped width, and is capped", () => {
  assert.equal(estimatedAnswerHeight(""), 0);
  const one = estimatedAnswerHeight("short");
  assert.ok(one > 0);
  assert.equal(estimatedAnswerHeight("a\nb\nc"), 3 * one, "each line counts");
  assert.equal(estimatedAnswerHeight("x".repeat(85)), 3 * one, "a long line wraps at a phone's width");
  assert.equal(estimatedAnswerHeight("line\n".repeat(100_000)), estimatedAnswerHeight("line\n".repeat(200_000)), "capped");
});

test("remembered heights are per answer and width, bounded with the oldest going first", () => {
  const heights = new RememberedHeights(2);
  heights.set("a", 412, 900);
  heights.set("a", 375, 1100);
  assert.equal(heights.get("a", 412), 900);
  assert.equal(heights.get("a", 375), 1100);
  assert.equal(heights.get("a", 390), null, "another width is not known");
  heights.set("a", 412, 950); // refreshed: now the newest
  heights.set("b", 412, 300); // over the limit: the oldest (a at 375) goes
  assert.equal(heights.get("a", 375), null);
  assert.equal(heights.get("a", 412), 950);
  assert.equal(heights.get("b", 412), 300);
  for (const bad of [0, -5, Number.NaN, Infinity]) heights.set("c", 412, bad);
  assert.equal(heights.get("c", 412), null, "a size the browser never laid out is not kept");
});
