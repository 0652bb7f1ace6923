import assert from "node:assert/strict";
import { test } from "node:test";
import { cleanCode, isOnline, lastSeen, nextPresenceChange, readDesktop, readPairing, readUpdateStatus, readUsage, updateStatusText } from "./desktopsModel";

const stamp = (ms: number) => ({ toMillis: () => ms });

test("a desktop is online while its last beat is within the heartbeat window", () => {
  const d = readDesktop("abcdef123456", { lastSeen: stamp(100_000), name: 5 });
  assert.equal(d.name, "abcdef12", "a name of the wrong type shows the id");
  assert.equal(isOnline(d, 100_000), true);
  assert.equal(isOnline(d, 130_000), true);
  assert.equal(isOnline(d, 130_001), false);
  assert.equal(isOnline(readDesktop("x", {}), 0), false, "never seen is offline");
});

test("an offline desktop says how long ago it was last seen, in whole units rounded down", () => {
  const seen = 1_000_000_000;
  const min = 60_000;
  const hour = 60 * min;
  const cases: [string, number | null, number, ReturnType<typeof lastSeen>][] = [
    ["online: nothing to say", seen, seen + 30_000, null],
    ["never seen: nothing to say", null, seen, null],
    ["just gone", seen, seen + 30_001, { key: "phone_last_seen_moments", count: 0 }],
    ["a minute", seen, seen + min, { key: "phone_last_seen_minutes", count: 1 }],
    ["5:59 is still 5 min", seen, seen + 6 * min - 1, { key: "phone_last_seen_minutes", count: 5 }],
    ["59 min", seen, seen + hour - 1, { key: "phone_last_seen_minutes", count: 59 }],
    ["an hour", seen, seen + hour, { key: "phone_last_seen_hours", count: 1 }],
    ["23 h", seen, seen + 24 * hour - 1, { key: "phone_last_seen_hours", count: 23 }],
    ["days", seen, seen + 50 * hour, { key: "phone_last_seen_days", count: 2 }],
  ];
  for (const [name, lastSeenMs, now, expected] of cases) assert.deepEqual(lastSeen({ lastSeenMs }, now), expected, name);
});

test("the next change by time alone: going offline, then each new minute, hour or day of 'last seen'", () => {
  const seen = 1_000_000_000;
  const min = 60_000;
  const hour = 60 * min;
  const cases: [string, (number | null)[], number, number | null][] = [
    ["nothing seen: nothing changes, so nothing waits", [null], seen, null],
    ["no desktops", [], seen, null],
    ["online: when its beat is too old", [seen], seen + 1_000, seen + 30_001],
    ["a beat from the phone's future counts as online", [seen + 5_000], seen, seen + 35_001],
    ["just offline: at the first whole minute", [seen], seen + 40_000, seen + min],
    ["5 min: at 6 min", [seen], seen + 5 * min + 10, seen + 6 * min],
    ["2 h: at 3 h", [seen], seen + 2 * hour + 5, seen + 3 * hour],
    ["3 days: at 4 days", [seen], seen + 80 * hour, seen + 96 * hour],
    ["the earliest of several", [seen - 2 * hour - 30 * min, seen, null], seen + 2_000, seen + 30_001],
  ];
  for (const [name, beats, now, expected] of cases) {
    const next = nextPresenceChange(beats.map((lastSeenMs) => ({ lastSeenMs })), now);
    assert.equal(next, expected, name);
    if (next !== null) {
      // At that moment the shown wording has changed; a moment before, it has not.
      const d = beats.map((lastSeenMs) => ({ lastSeenMs }));
      const words = (t: number) => JSON.stringify(d.map((x) => [isOnline(x, t), lastSeen(x, t)]));
      assert.equal(words(next - 1), words(now), `${name}: nothing changes before it`);
      assert.notEqual(words(next), words(now), `${name}: something changes at it`);
    }
  }
});

test("usage answers: windows in order, rounded, broken ones dropped; the error kept", () => {
  const u = readUsage({
    seven_day: { utilization: 12.4, resets_at: "2026-12-20T00:00:00Z" },
    five_hour: { utilization: 79.6, resets_at: null },
    seven_day_opus: { utilization: "9" },
    error: null,
    updatedAt: stamp(7),
  });
  assert.deepEqual(u?.windows.map((w) => [w.key, w.bar.percent, w.resetsAt]), [
    ["five_hour", 80, null],
    ["seven_day", 12, "2026-12-20T00:00:00Z"],
  ]);
  assert.equal(u?.updatedAtMs, 7);
  assert.equal(readUsage({ error: "No accessToken found in credentials" })?.error, "No accessToken found in credentials");
});

test("update phases read as texts", () => {
  const tr = (key: string, params?: Record<string, unknown>): string => {
    const version = params?.["version"];
    return typeof version === "string" && version ? `${key}<${version}>` : key;
  };
  const s = (d: Record<string, unknown>): string => updateStatusText(readUpdateStatus(d)!, tr);
  assert.equal(s({ phase: "no_update" }), "phone_update_no_update");
  assert.equal(s({ phase: "restarting", version: "1.0.108" }), "phone_update_restarting<1.0.108> (1.0.108)");
  assert.equal(s({ phase: "available", version: "1.0.108" }), "update_available<1.0.108>", "the text names the version itself");
  assert.equal(s({ phase: "error", error: "Signature invalid" }), "update_error: Signature invalid");
  assert.equal(s({ phase: "toString" }), "toString", "only the table's own phases have texts");
  assert.equal(readUpdateStatus({ phase: 3 }), null);
});

test("the pairing request as the phone shows it", () => {
  const cases: [string, Record<string, unknown> | null, number | null, boolean, string][] = [
    ["just written", { status: "pending" }, null, false, "waiting"],
    ["code shown on the desktop", { status: "pending", codeReady: true, codeCreatedAt: stamp(10) }, null, false, "enter-code"],
    ["code sent", { status: "submitted", enteredCode: "123456", codeReady: true }, 10, false, "checking"],
    ["wrong code", { status: "failed", enteredCode: null, codeReady: true, codeCreatedAt: stamp(10) }, 10, false, "wrong-code"],
    ["expired: a newer code", { status: "failed", enteredCode: null, codeReady: true, codeCreatedAt: stamp(20) }, 10, false, "expired"],
    ["too many wrong codes", { status: "failed", enteredCode: null, codeReady: false }, 10, false, "too-many"],
    ["the desktop's code limit", { status: "failed", codeReady: false, refusedReason: "limit" }, null, false, "limited"],
    ["the key refused", { status: "failed", codeReady: false, refusedReason: "no-key" }, null, false, "refused"],
    ["the key changed while the code was shown", { status: "failed", codeReady: false, refusedReason: "key-changed" }, 10, false, "refused"],
    ["a cleared refusal is a plain failure", { status: "failed", codeReady: false, refusedReason: null }, 10, false, "too-many"],
    ["verified", { status: "verified", codeReady: true }, 10, false, "verified"],
    ["deleted after verification", null, 10, true, "verified"],
  ];
  for (const [name, d, at, verified, want] of cases) assert.equal(readPairing(d, at, verified).step, want, name);
});

test("codes are sent only as six digits", () => {
  assert.equal(cleanCode(" 012 345 "), "012345");
  assert.equal(cleanCode("12345"), null);
  assert.equal(cleanCode("12345a"), null);
});
