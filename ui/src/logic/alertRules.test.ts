import assert from "node:assert/strict";
import { test } from "node:test";
import { isAlertDue, isScheduleDue, readAlertTiming, readSchedule, scheduleRunMode } from "./alertRules";

// Wednesday 2025-01-15 07:05 local time.
const wed = new Date(2025, 0, 15, 7, 5, 10);
const at = (y: number, m: number, d: number, h = 7, min = 5): Date => new Date(y, m - 1, d, h, min, 10);

test("an alert fires at its minute on its days, and never when an exclusion holds", () => {
  const cases: [string, Record<string, unknown>, Date, boolean][] = [
    ["daily at its minute", { time: "07:05" }, wed, true],
    ["any other repeat value fires daily", { time: "07:05", repeat: "hourly" }, wed, true],
    ["a minute later", { time: "07:05" }, at(2025, 1, 15, 7, 6), false],
    ["a one-digit hour without its leading zero never fires", { time: "7:05" }, wed, false],
    ["midnight is 00, not 24", { time: "00:00" }, at(2025, 1, 15, 0, 0), true],
    ["weekly [1,3,5] on Wednesday", { time: "07:05", repeat: "weekly", weekdays: [1, 3, 5] }, wed, true],
    ["weekly [1,3,5] on Thursday", { time: "07:05", repeat: "weekly", weekdays: [1, 3, 5] }, at(2025, 1, 16), false],
    ["weekly [1,3,5] on Sunday", { time: "07:05", repeat: "weekly", weekdays: [1, 3, 5] }, at(2025, 1, 19), false],
    ["weekly without weekdays", { time: "07:05", repeat: "weekly" }, wed, false],
    ["monthly dayOfMonth 31 on January 31", { time: "07:05", repeat: "monthly", dayOfMonth: 31 }, at(2025, 1, 31), true],
    ["monthly dayOfMonth 31 on April 30", { time: "07:05", repeat: "monthly", dayOfMonth: 31 }, at(2025, 4, 30), false],
    ["monthly dayOfMonth 31 on March 1", { time: "07:05", repeat: "monthly", dayOfMonth: 31 }, at(2025, 3, 1), false],
    ["monthly daysOfMonth wins over dayOfMonth", { time: "07:05", repeat: "monthly", daysOfMonth: [1, 15], dayOfMonth: 31 }, wed, true],
    ["monthly with neither", { time: "07:05", repeat: "monthly" }, wed, false],
    ["yearly on its day", { time: "07:05", repeat: "yearly", monthDay: "01-15" }, wed, true],
    ["yearly a day off", { time: "07:05", repeat: "yearly", monthDay: "01-16" }, wed, false],
    ["yearly written without zeros", { time: "07:05", repeat: "yearly", monthDay: "1-15" }, wed, false],
    ["once on its date", { time: "07:05", repeat: "once", onceDate: "2025-01-15" }, wed, true],
    ["once on another date", { time: "07:05", repeat: "once", onceDate: "2025-01-16" }, wed, false],
    ["once without a date fires at its next minute", { time: "07:05", repeat: "once" }, wed, true],
    ["today excluded", { time: "07:05", excludeDates: ["2025-01-14", "2025-01-15"] }, wed, false],
    ["another day excluded", { time: "07:05", excludeDates: ["2025-01-14"] }, wed, true],
    ["endDate today still fires", { time: "23:59", endDate: "2025-01-15" }, at(2025, 1, 15, 23, 59), true],
    ["endDate yesterday stops it", { time: "07:05", endDate: "2025-01-14" }, wed, false],
    ["an endDate of two parts is ignored", { time: "07:05", endDate: "2025-01" }, wed, true],
    ["an endDate of words is ignored", { time: "07:05", endDate: "soon" }, wed, true],
    ["fired 119 s ago: the guard holds", { time: "07:05", lastExecutedAt: wed.getTime() - 119_000 }, wed, false],
    ["fired 120 s ago: due again", { time: "07:05", lastExecutedAt: wed.getTime() - 120_000 }, wed, true],
    ["fields of the wrong type count as missing", { time: "07:05", repeat: "weekly", weekdays: "3" }, wed, false],
  ];
  for (const [name, data, now, due] of cases) assert.equal(isAlertDue(readAlertTiming(data), now), due, name);
});

test("a schedule is due once pending and its time has come, however long ago", () => {
  const now = Date.UTC(2025, 0, 15);
  const cases: [string, unknown, boolean][] = [
    ["due this instant", { status: "pending", message: "go", scheduledAt: now }, true],
    ["due a month ago (the desktop was off)", { status: "pending", message: "go", scheduledAt: now - 30 * 86_400_000 }, true],
    ["a Timestamp-like time", { status: "pending", message: "go", scheduledAt: { toMillis: () => now - 1 } }, true],
    ["a second early", { status: "pending", message: "go", scheduledAt: now + 1000 }, false],
    ["already executed", { status: "executed", message: "go", scheduledAt: now - 1 }, false],
    ["no message", { status: "pending", message: "  ", scheduledAt: now - 1 }, false],
    ["a time still pending on the server", { status: "pending", message: "go", scheduledAt: null }, false],
    ["not a document", "pending", false],
  ];
  for (const [name, data, due] of cases) assert.equal(isScheduleDue(data, now), due, name);
});

test("a schedule runs read-only unless it chose a mode a client writes", () => {
  const mode = (permissionMode: unknown) => {
    const entry = readSchedule({ message: "m", scheduledAt: 1, permissionMode });
    assert.ok(entry);
    return scheduleRunMode(entry);
  };
  assert.equal(mode(undefined), "read_only");
  assert.equal(mode(""), "read_only");
  assert.equal(mode("ask"), "ask");
  assert.equal(mode("approve_all"), "approve_all");
  assert.equal(mode("yolo"), null, "an unknown mode does not run at all");
});
