import assert from "node:assert/strict";
import { test } from "node:test";
import { alertFields, readAlertMessage, scheduleFields, type AlertForm } from "./schedulesModel";

const form: AlertForm = { desktopId: "d1", title: " News ", message: " What happened? ", time: "07:05", repeat: "daily", onceDate: "", weekdays: [] };

test("alert form: what is stored, and what stops a save", () => {
  const cases: { name: string; change: Partial<AlertForm>; expected: Record<string, unknown> | string }[] = [
    { name: "daily", change: {}, expected: { enabled: true, desktopId: "d1", title: "News", message: "What happened?", time: "07:05" } },
    {
      name: "once on a date",
      change: { repeat: "once", onceDate: "2026-12-24" },
      expected: { enabled: true, desktopId: "d1", title: "News", message: "What happened?", time: "07:05", repeat: "once", onceDate: "2026-12-24" },
    },
    {
      name: "weekly: days deduplicated and sorted, strays dropped",
      change: { repeat: "weekly", weekdays: [5, 1, 5, 9, -1, 3] },
      expected: { enabled: true, desktopId: "d1", title: "News", message: "What happened?", time: "07:05", repeat: "weekly", weekdays: [1, 3, 5] },
    },
    { name: "no desktop", change: { desktopId: "" }, expected: "no_desktop" },
    { name: "a blank question", change: { message: "  " }, expected: "no_message" },
    { name: "an hour without its leading zero never fires", change: { time: "7:05" }, expected: "bad_time" },
    { name: "hour 24", change: { time: "24:00" }, expected: "bad_time" },
    { name: "no time", change: { time: "" }, expected: "bad_time" },
    { name: "once without a date", change: { repeat: "once" }, expected: "no_date" },
    { name: "weekly without days", change: { repeat: "weekly", weekdays: [7] }, expected: "no_weekday" },
  ];
  for (const c of cases) {
    const out = alertFields({ ...form, ...c.change });
    if (typeof c.expected === "string") assert.deepEqual(out, { problem: c.expected }, c.name);
    else assert.deepEqual(out, { fields: c.expected }, c.name);
  }
});

test("schedule form: a project, a prompt and a chosen time, also one already past", () => {
  assert.deepEqual(scheduleFields({ projectId: "p", message: " run the tests ", scheduledAt: 1000.7 }), { message: "run the tests", scheduledAt: 1000 });
  assert.deepEqual(scheduleFields({ projectId: "", message: "x", scheduledAt: 1 }), { problem: "no_project" });
  assert.deepEqual(scheduleFields({ projectId: "p", message: "", scheduledAt: 1 }), { problem: "no_message" });
  assert.deepEqual(scheduleFields({ projectId: "p", message: "x", scheduledAt: Number.NaN }), { problem: "bad_time" });
});

test("alert answers: only the three roles are read", () => {
  assert.equal(readAlertMessage("m", { role: "system", text: "x" }), null);
  assert.deepEqual(readAlertMessage("m", { role: "assistant", alertId: "a", text: 5, time: 1700 }), {
    id: "m", alertId: "a", role: "assistant", title: "", text: "", timeMs: 1700,
  });
});
