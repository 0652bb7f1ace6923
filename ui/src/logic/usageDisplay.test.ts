import assert from "node:assert/strict";
import { test } from "node:test";
import { resetText, usageBar, usageRows } from "./usageDisplay";

test("usage bars: rounded percentage, width capped at 100, colour from the utilization", () => {
  const cases: [number, number, number, string][] = [
    [79.6, 80, 79.6, "yellow"],
    [79.4, 79, 79.4, "yellow"],
    [80, 80, 80, "red"],
    [130, 130, 100, "red"],
    [50, 50, 50, "yellow"],
    [49.6, 50, 49.6, "green"],
    [0, 0, 0, "green"],
  ];
  for (const [u, percent, width, colour] of cases) assert.deepEqual(usageBar(u), { percent, width, colour }, `${u}%`);
});

test("time until the reset", () => {
  const now = Date.parse("2026-12-16T10:00:00Z");
  const at = (ms: number): string => new Date(now + ms).toISOString();
  assert.deepEqual(resetText(at((26 * 60 + 30) * 60_000), now), { key: "usage_reset_days", params: { days: 1, hours: 2 } });
  assert.deepEqual(resetText(at(59 * 60_000), now), { key: "usage_reset_hours", params: { hours: 0, mins: 59 } });
  assert.deepEqual(resetText(at(0), now), { key: "usage_reset_soon" });
  assert.deepEqual(resetText(at(-5000), now), { key: "usage_reset_soon" });
  assert.equal(resetText("not a time", now), null);
});

test("usage rows: present windows in display order", () => {
  const rows = usageRows({
    seven_day_opus: { utilization: 3, resets_at: "2026-12-20T00:00:00Z" },
    five_hour: { utilization: 10, resets_at: null },
    seven_day: null,
    seven_day_sonnet: { utilization: "5" },
  });
  assert.deepEqual(rows.map((r) => [r.key, r.bar.percent, r.resetsAt]), [
    ["five_hour", 10, null],
    ["seven_day_opus", 3, "2026-12-20T00:00:00Z"],
  ]);
  assert.deepEqual(usageRows({}), []);
});
