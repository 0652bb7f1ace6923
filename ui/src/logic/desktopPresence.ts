// Whether a desktop counts as online, judged by the phones from the `lastSeen` its heartbeat writes.
import { kHeartbeatIntervalMs } from "./heartbeat";

/** Beats a desktop may miss before it counts as offline: one late write is not an outage. */
export const kMissedBeatsBeforeOffline = 3;

export const kOnlineWindowMs = kMissedBeatsBeforeOffline * kHeartbeatIntervalMs;

/** Online while the last beat is at most the window old; never seen is offline. */
export function isOnlineAt(lastSeenMs: number | null, nowMs: number): boolean {
  return lastSeenMs !== null && nowMs - lastSeenMs <= kOnlineWindowMs;
}
