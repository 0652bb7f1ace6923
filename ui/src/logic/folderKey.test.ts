import assert from "node:assert/strict";
import { test } from "node:test";
import { folderKey } from "./folderKey";

test("folder keys", () => {
  const cases: [string, string][] = [
    ["abc", "fp_22ci"],
    ["", "fp_0"],
    // Long paths wrap modulo 2^32 and still give lower-case base 36.
    ["/Users/someone/Projects/a-very-long-folder-name/with/many/parts", `fp_${wrapHash("/Users/someone/Projects/a-very-long-folder-name/with/many/parts")}`],
    ["/w/한글", `fp_${wrapHash("/w/한글")}`],
  ];
  for (const [path, want] of cases) assert.equal(folderKey(path), want, path);
  assert.notEqual(folderKey("/w/site"), folderKey("/w/site/"), "the path is taken exactly as stored");
});

// Reference with big integers, independent of the 32-bit arithmetic of the implementation.
function wrapHash(path: string): string {
  let h = 0n;
  for (let i = 0; i < path.length; i++) h = (h * 31n + BigInt(path.charCodeAt(i))) % 4294967296n;
  return h.toString(36);
}
