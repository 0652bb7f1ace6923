import assert from "node:assert/strict";
import { test } from "node:test";
import { ExpirySweep, isExpiredSendFile, kExpirySweepIntervalMs, kSendFileKeepMs, sendFileExpireAt, sentFilesNamedBy } from "./uploadExpiry";

const kHour = 3600 * 1000;
const kT0 = Date.UTC(2026, 11, 17, 3, 0, 0);

test("a sent file expires a day after the upload time in its name; nothing else ever does", () => {
  const cases: [string, string, number, boolean][] = [
    ["just uploaded", `sendfiles/u1/p1/${kT0}_a.txt`, kT0, false],
    ["a millisecond before the day is over", `sendfiles/u1/p1/${kT0}_a.txt`, kT0 + kSendFileKeepMs - 1, false],
    ["the day is over", `sendfiles/u1/p1/${kT0}_a.txt`, kT0 + kSendFileKeepMs, true],
    ["a name with underscores and no extension", `sendfiles/u1/p1/${kT0}_my_file`, kT0 + 2 * kSendFileKeepMs, true],
    ["another user's file", `sendfiles/u2/p1/${kT0}_a.txt`, kT0 + 2 * kSendFileKeepMs, false],
    ["a build", "builds/u1/p1/debug.apk", kT0 + 400 * kSendFileKeepMs, false],
    ["a phone's attachment", `attachments/u1/p1/${kT0}_a.png`, kT0 + 2 * kSendFileKeepMs, false],
    ["a name without the time", "sendfiles/u1/p1/report.pdf", kT0 + 2 * kSendFileKeepMs, false],
    ["a deeper path", `sendfiles/u1/p1/x/${kT0}_a.txt`, kT0 + 2 * kSendFileKeepMs, false],
    ["no project folder", `sendfiles/u1/${kT0}_a.txt`, kT0 + 2 * kSendFileKeepMs, false],
  ];
  for (const [name, path, now, expired] of cases) assert.equal(isExpiredSendFile(path, "u1", now), expired, name);
  assert.equal(sendFileExpireAt(`sendfiles/u1/p1/${kT0}_a.txt`, "u1"), "2026-12-18T03:00:00.000Z");
  assert.equal(sendFileExpireAt("builds/u1/p1/debug.apk", "u1"), null);
  assert.equal(isExpiredSendFile(`sendfiles//p1/${kT0}_a.txt`, "", kT0 + 2 * kSendFileKeepMs), false, "no user");
});

test("the files an answer names are the project's own sent files of the user, once each", () => {
  const own = `sendfiles/u1/p1/${kT0}_a.txt`;
  const messages: Record<string, unknown>[] = [
    { role: "assistant", sendfileData: { storagePath: own } },
    { role: "assistant", sendfileData: { storagePath: own } },
    { role: "assistant", sendfileData: { storagePath: `sendfiles/u1/p2/${kT0}_other-project.txt` } },
    { role: "assistant", sendfileData: { storagePath: `sendfiles/u2/p1/${kT0}_other-user.txt` } },
    { role: "assistant", sendfileData: { storagePath: "builds/u1/p1/debug.apk" } },
    { role: "assistant", sendfileData: { storagePath: `sendfiles/u1/p1/../p2/${kT0}_x` } },
    { role: "assistant", sendfileData: { storagePath: 5 } },
    { role: "assistant", sendfileData: "sendfiles/u1/p1/1_a" },
    { role: "user", storagePath: `attachments/u1/p1/${kT0}_photo.png` },
    { role: "assistant", text: "no file" },
  ];
  assert.deepEqual(sentFilesNamedBy(messages, "u1", "p1"), [own]);
});

class FakeClock {
  callbacks = new Map<number, () => void>();
  private next = 1;
  setInterval(fn: () => void, ms: number): unknown {
    assert.equal(ms, kExpirySweepIntervalMs);
    this.callbacks.set(this.next, fn);
    return this.next++;
  }
  clearInterval(handle: unknown): void {
    this.callbacks.delete(handle as number);
  }
  fire(): void {
    for (const fn of this.callbacks.values()) fn();
  }
}

function fakeStorage(paths: string[]) {
  const objects = new Set(paths);
  const listed: string[] = [];
  let failOn: string | null = null;
  return {
    objects,
    listed,
    failDeleteOf(path: string) {
      failOn = path;
    },
    storage: {
      listAll(folder: string) {
        listed.push(folder);
        return Promise.resolve([...objects].filter((p) => p.startsWith(`${folder}/`)));
      },
      remove(path: string) {
        if (path === failOn) return Promise.reject(new Error("network down"));
        objects.delete(path);
        return Promise.resolve();
      },
    },
  };
}

test("the sweep deletes expired sent files at start and every hour after, and stops with the session", async () => {
  const old = `sendfiles/u1/p1/${kT0 - 25 * kHour}_old.txt`;
  const soon = `sendfiles/u1/p2/${kT0 - 23.5 * kHour}_soon.txt`;
  const fresh = `sendfiles/u1/p1/${kT0}_fresh.txt`;
  const build = "builds/u1/p1/debug.apk";
  const store = fakeStorage([old, soon, fresh, build]);
  const clock = new FakeClock();
  let now = kT0;
  const lines: string[] = [];
  const sweep = new ExpirySweep({ storage: store.storage, clock, now: () => now, log: (l) => lines.push(l) }, "u1");

  sweep.start();
  assert.deepEqual(await sweep.sweep(), [old], "the start's sweep, joined");
  assert.deepEqual(store.listed, ["sendfiles/u1"], "one listing of the user's own folder");
  assert.deepEqual([...store.objects].sort(), [build, fresh, soon].sort());

  now += kHour;
  clock.fire();
  assert.deepEqual(await sweep.sweep(), [soon]);
  now += 22 * kHour;
  clock.fire();
  assert.deepEqual(await sweep.sweep(), [], "an hour before the last one is due: nothing");
  now += kHour;
  clock.fire();
  assert.deepEqual(await sweep.sweep(), [fresh]);
  assert.deepEqual([...store.objects], [build], "builds stay");

  sweep.stop();
  assert.equal(clock.callbacks.size, 0, "stopping clears the hourly timer");
  assert.ok(lines.some((l) => l.includes("Deleted 1 expired")));
});

test("a failed delete is logged and the others still go; a failed listing waits for the next hour", async () => {
  const a = `sendfiles/u1/p1/${kT0 - 48 * kHour}_a.txt`;
  const b = `sendfiles/u1/p1/${kT0 - 48 * kHour}_b.txt`;
  const store = fakeStorage([a, b]);
  store.failDeleteOf(a);
  const lines: string[] = [];
  const clock = new FakeClock();
  const sweep = new ExpirySweep({ storage: store.storage, clock, now: () => kT0, log: (l) => lines.push(l) }, "u1");
  assert.deepEqual(await sweep.sweep(), [b]);
  assert.ok(lines.some((l) => l.includes(`Deleting ${a} failed`)));
  store.failDeleteOf("");
  assert.deepEqual(await sweep.sweep(), [a], "the next sweep takes it");

  const broken = new ExpirySweep(
    { storage: { ...store.storage, listAll: () => Promise.reject(new Error("offline")) }, clock, now: () => kT0, log: (l) => lines.push(l) },
    "u1",
  );
  assert.deepEqual(await broken.sweep(), []);
  assert.ok(lines.some((l) => l.includes("Listing sent files failed")));
});
