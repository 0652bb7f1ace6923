import assert from "node:assert/strict";
import { test } from "node:test";
import { editDiffLines } from "./diffLines";

test("an edit shows every old line removed, then every new line added", () => {
  assert.deepEqual(editDiffLines("", "a\nb"), [
    { kind: "new", text: "a" },
    { kind: "new", text: "b" },
  ]);
  assert.deepEqual(editDiffLines("x\r\ny", "z"), [
    { kind: "old", text: "x" },
    { kind: "old", text: "y" },
    { kind: "new", text: "z" },
  ]);
  assert.deepEqual(editDiffLines("<script>", undefined), [{ kind: "old", text: "<script>" }]);
});

test("an edit without either text has no diff (MultiEdit carries none)", () => {
  for (const [a, b] of [[undefined, undefined], ["", ""], [null, 3], [["a"], {}]] as [unknown, unknown][]) {
    assert.equal(editDiffLines(a, b), null);
  }
});
