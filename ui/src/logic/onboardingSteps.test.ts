import assert from "node:assert/strict";
import { test } from "node:test";
import { navigationButton, onboardingStepCount } from "./onboardingSteps";

test("steps and the navigation button per platform, step and Full Disk Access state", () => {
  const cases: [string, boolean, number, boolean, ReturnType<typeof navigationButton>][] = [
    ["other systems: the one step finishes at once", false, 0, false, { key: "onboarding_done", disabled: false }],
    ["macOS first step", true, 0, false, { key: "onboarding_next", disabled: false }],
    ["macOS sleep step", true, 1, false, { key: "onboarding_next", disabled: false }],
    ["macOS last step before the settings opened", true, 2, false, { key: "onboarding_done", disabled: true }],
    ["macOS last step after the settings opened", true, 2, true, { key: "onboarding_done", disabled: false }],
  ];
  for (const [name, isMac, step, fdaOpened, expected] of cases) {
    const count = onboardingStepCount(isMac);
    assert.deepEqual(navigationButton({ step, count, isMac, fdaOpened }), expected, name);
  }
  assert.equal(onboardingStepCount(false), 1);
  assert.equal(onboardingStepCount(true), 3);
});
