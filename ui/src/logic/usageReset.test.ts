import assert from "node:assert/strict";
import { test } from "node:test";
import { UsageResetTracker } from "./usageReset";

const usage = (five: [string | null, number], seven: [string | null, number]): Record<string, unknown> => ({
  five_hour: { resets_at: five[0], utilization: five[1] },
  seven_day: { resets_at: seven[0], utilization: seven[1] },
});

test("usage reset report: a sequence of refreshes and what each reports", () => {
  const steps: [string, Record<string, unknown>, object | null][] = [
    ["the first refresh only records", usage(["T1", 0], ["W1", 0]), null],
    ["nothing moved", usage(["T1", 10], ["W1", 5]), null],
    ["five-hour window moved with 0 used", usage(["T2", 0], ["W1", 5]), { fiveHourResetsAt: "T2" }],
    ["moved while already used above 0 is not reported", usage(["T3", 4], ["W1", 5]), null],
    ["both moved with 0 used", usage(["T4", 0], ["W2", 0]), { fiveHourResetsAt: "T4", sevenDayResetsAt: "W2" }],
    ["a window that disappears is not reported", usage([null, 0], ["W2", 0]), null],
    ["and coming back counts as moved", usage(["T5", 0], ["W2", 0]), { fiveHourResetsAt: "T5" }],
  ];
  const tracker = new UsageResetTracker();
  for (const [name, result, want] of steps) assert.deepEqual(tracker.check(result), want, name);
});

test("a first result without reset times leaves the baseline unknown, so the next only records", () => {
  const tracker = new UsageResetTracker();
  assert.equal(tracker.check({}), null);
  assert.equal(tracker.check(usage(["T1", 0], ["W1", 0])), null);
  assert.deepEqual(tracker.check(usage(["T2", 0], ["W1", 0])), { fiveHourResetsAt: "T2" });
});

test("malformed windows are read as absent", () => {
  const tracker = new UsageResetTracker();
  tracker.check(usage(["T1", 0], ["W1", 0]));
  assert.equal(tracker.check({ five_hour: "x", seven_day: { resets_at: 5, utilization: "0" } }), null);
});
