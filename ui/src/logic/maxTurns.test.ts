import assert from "node:assert/strict";
import { test } from "node:test";
import { parseMaxTurns } from "./maxTurns";

test("Max Turns stores the whole number typed, 0 for anything else", () => {
  const cases: [string, number][] = [
    ["250", 250],
    ["", 0],
    ["0", 0],
    [" 12 ", 12],
    ["12.7", 12],
    ["1e3", 1000],
    ["abc", 0],
    ["-5", 0],
    ["Infinity", 0],
    ["99999999999999999999", 0],
  ];
  for (const [typed, expected] of cases) assert.equal(parseMaxTurns(typed), expected, JSON.stringify(typed));
});
