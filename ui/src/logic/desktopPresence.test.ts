import assert from "node:assert/strict";
import { test } from "node:test";
import { isOnlineAt, kOnlineWindowMs } from "./desktopPresence";
import { kHeartbeatIntervalMs } from "./heartbeat";

test("a desktop is online until it has missed three beats", () => {
  assert.equal(kOnlineWindowMs, 3 * kHeartbeatIntervalMs);
  const rows: [number | null, number, boolean][] = [
    [100_000, 100_000, true],
    [100_000, 100_000 + kOnlineWindowMs, true],
    [100_000, 100_000 + kOnlineWindowMs + 1, false],
    [null, 0, false],
    // A beat stamped a little ahead of the phone's clock still counts.
    [100_500, 100_000, true],
  ];
  for (const [seen, now, want] of rows) assert.equal(isOnlineAt(seen, now), want, `${String(seen)} at ${now}`);
});
