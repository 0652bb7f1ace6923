import assert from "node:assert/strict";
import { test } from "node:test";
import { kPullArmPx, kPullMaxPx, pullDrop, pullState } from "./pullModel";

test("the indicator follows a downward pull held back, arms at its mark and stops at its limit", () => {
  const cases: [string, number, number, string][] = [
    ["a finger moving up is no pull", -40, 0, "idle"],
    ["no movement", 0, 0, "idle"],
    ["not a number (a lost touch) is no pull", Number.NaN, 0, "idle"],
    ["a small pull follows at half the finger's way", 20, 10, "pulling"],
    ["just short of the mark", 2 * kPullArmPx - 1, kPullArmPx - 0.5, "pulling"],
    ["at the mark letting go refreshes", 2 * kPullArmPx, kPullArmPx, "armed"],
    ["far down it stops at the limit", 1000, kPullMaxPx, "armed"],
  ];
  for (const [name, finger, drop, state] of cases) {
    assert.equal(pullDrop(finger), drop, name);
    assert.equal(pullState(pullDrop(finger)), state, name);
  }
});
