import assert from "node:assert/strict";
import { test } from "node:test";
import { readUpdateRecord } from "./updateRecord";

test("update records: what the host's check answer offers", () => {
  const cases: [string, unknown, ReturnType<typeof readUpdateRecord>][] = [
    ["no update", null, null],
    ["a text instead of a record", "1.0.108", null],
    ["an array", [{ rid: 1, version: "1.0.108" }], null],
    ["no handle", { version: "1.0.108" }, null],
    ["handle as text", { rid: "7", version: "1.0.108" }, null],
    ["negative handle", { rid: -1, version: "1.0.108" }, null],
    ["fractional handle", { rid: 1.5, version: "1.0.108" }, null],
    ["handle beyond 32 bits", { rid: 2 ** 32, version: "1.0.108" }, null],
    ["no version", { rid: 7 }, null],
    ["version as number", { rid: 7, version: 108 }, null],
    ["blank version", { rid: 7, version: "  " }, null],
    ["handle 0 is a handle", { rid: 0, version: "1.0.108" }, { rid: 0, version: "1.0.108" }],
    [
      "the host's whole record, raw manifest left behind",
      { rid: 7, version: "1.0.108", currentVersion: "1.0.107", date: "2026-12-01", body: "Notes", rawJson: { x: 1 }, installKind: "archive" },
      { rid: 7, version: "1.0.108", currentVersion: "1.0.107", date: "2026-12-01", body: "Notes", installKind: "archive" },
    ],
    [
      "optional fields of another type are dropped",
      { rid: 7, version: "1.0.108", currentVersion: 107, date: null, body: ["x"], installKind: 1 },
      { rid: 7, version: "1.0.108" },
    ],
  ];
  for (const [name, answer, want] of cases) assert.deepEqual(readUpdateRecord(answer), want, name);
});
