import assert from "node:assert/strict";
import { test } from "node:test";
import { cloudStorageState, CloudStorageWatch } from "./cloudStorageHealth";

test("only the states the host names are taken", () => {
  const cases: [unknown, string | null][] = [
    [{ state: "full" }, "full"],
    [{ state: "unwritable" }, "unwritable"],
    [{ state: "failing" }, "failing"],
    [{ state: "writable" }, "writable"],
    [{ state: "toString" }, null],
    [{ state: 1 }, null],
    [{}, null],
    [null, null],
    ["full", null],
  ];
  for (const [payload, expected] of cases) assert.equal(cloudStorageState(payload), expected, JSON.stringify(payload));
});

test("one line per change, and the badge's problem clears on recovery", () => {
  const watch = new CloudStorageWatch();
  assert.equal(watch.note("writable"), null, "a recovery without a failure says nothing");
  assert.deepEqual(watch.note("full"), { lineKey: "cloud_storage_full", problemKey: "cloud_storage_full" });
  assert.equal(watch.note("full"), null);
  assert.deepEqual(watch.note("unwritable"), {
    lineKey: "cloud_storage_unwritable",
    problemKey: "cloud_storage_unwritable",
  });
  assert.deepEqual(watch.note("writable"), { lineKey: "cloud_storage_writable", problemKey: null });
  assert.equal(watch.note("writable"), null);
});
