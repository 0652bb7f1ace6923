import assert from "node:assert/strict";
import { test } from "node:test";
import {
  AlertRunner,
  kAlertFirstCheckMs,
  kCheckIntervalMs,
  kScheduleFirstCheckMs,
  ScheduleRunner,
  type RunnerClock,
} from "./scheduleRunners";

/** A clock whose time moves only when told, firing the timers that fall due. */
class FakeClock implements RunnerClock {
  private timers: { at: number; fn: () => void; id: number }[] = [];
  private nextId = 1;
  constructor(public ms: number) {}
  now(): number {
    return this.ms;
  }
  setTimeout(fn: () => void, ms: number): unknown {
    const id = this.nextId++;
    this.timers.push({ at: this.ms + ms, fn, id });
    return id;
  }
  clearTimeout(handle: unknown): void {
    this.timers = this.timers.filter((t) => t.id !== handle);
  }
  async advance(ms: number): Promise<void> {
    const end = this.ms + ms;
    for (;;) {
      this.timers.sort((a, b) => a.at - b.at);
      const next = this.timers[0];
      if (!next || next.at > end) break;
      this.timers.shift();
      this.ms = next.at;
      next.fn();
      await new Promise((r) => setImmediate(r));
    }
    this.ms = end;
  }
}

const kNow = new Date(2025, 0, 15, 7, 4, 30).getTime();

function scheduleRig(docs: Map<string, Record<string, unknown>>, refuse = new Set<string>()) {
  const clock = new FakeClock(kNow);
  const events: string[] = [];
  const runner = new ScheduleRunner({
    clock,
    ownProjects: () => Promise.resolve([{ projectId: "p1", folder: "/work/p1" }, { projectId: "bad", folder: "/x" }]),
    dueSchedules: (projectId, now) => {
      if (projectId === "bad") return Promise.reject(new Error("denied"));
      // Reads the documents as they are now: a write the runner made shows in the next check.
      return Promise.resolve(
        [...docs].filter(([, d]) => d["status"] === "pending" && (d["scheduledAt"] as number) <= now).map(([id, data]) => ({ id, data: { ...data } })),
      );
    },
    admit: (_p, item) => Promise.resolve(refuse.has(item.id) ? { run: false, reason: "bad-signature" } : { run: true, reason: "signed" }),
    send: (project, item, entry) => {
      docs.get(item.id)!["status"] = "executed";
      events.push(`send ${project.projectId} ${entry.message} at ${clock.now() - kNow}`);
      return Promise.resolve();
    },
    refuse: (_p, item, reason) => {
      docs.get(item.id)!["status"] = "refused";
      events.push(`refuse ${item.id} ${reason}`);
      return Promise.resolve();
    },
    onProjectError: (projectId) => events.push(`error ${projectId}`),
  });
  return { clock, runner, events };
}

test("schedules: the first check comes after 5 s and sends what fell due while the desktop was off, once", async () => {
  const docs = new Map<string, Record<string, unknown>>([
    ["old", { status: "pending", message: "from last week", scheduledAt: kNow - 7 * 86_400_000 }],
    ["soon", { status: "pending", message: "in a minute", scheduledAt: kNow + 50_000 }],
    ["forged", { status: "pending", message: "rm -rf", scheduledAt: kNow - 1 }],
    ["done", { status: "executed", message: "ran before", scheduledAt: kNow - 1 }],
  ]);
  const { clock, runner, events } = scheduleRig(docs, new Set(["forged"]));
  runner.start();
  await clock.advance(kScheduleFirstCheckMs - 1);
  assert.deepEqual(events, [], "nothing before the first check");
  await clock.advance(1);
  assert.deepEqual(events, ["send p1 from last week at 5000", "refuse forged bad-signature", "error bad"]);
  await clock.advance(kCheckIntervalMs);
  assert.deepEqual(events.slice(3), ["send p1 in a minute at 65000", "error bad"]);
  // A stale read that still shows a taken schedule as pending does not send it again.
  docs.get("old")!["status"] = "pending";
  await clock.advance(kCheckIntervalMs);
  assert.deepEqual(events.slice(5), ["error bad"]);
  runner.stop();
  docs.set("late", { status: "pending", message: "after sign-out", scheduledAt: kNow });
  await clock.advance(10 * kCheckIntervalMs);
  assert.equal(events.length, 6, "stopped at sign-out");
});

interface MutableItem {
  id: string;
  data: Record<string, unknown>;
}

function alertRig(alerts: MutableItem[]) {
  const clock = new FakeClock(kNow);
  const events: string[] = [];
  const finish: (() => void)[] = [];
  const runner = new AlertRunner({
    clock,
    enabledAlerts: () => Promise.resolve(alerts.filter((a) => a.data["enabled"] !== false).map((a) => ({ id: a.id, data: { ...a.data } }))),
    markFired: (item, once) => {
      events.push(`fired ${item.id}${once ? " (disabled)" : ""}`);
      const alert = alerts.find((a) => a.id === item.id)!;
      if (once) alert.data["enabled"] = false;
      return Promise.resolve();
    },
    run: (item) => {
      events.push(`run ${item.id}`);
      return new Promise<void>((resolve) => finish.push(() => {
        events.push(`done ${item.id}`);
        resolve();
      }));
    },
    onCheckError: (err) => events.push(`error ${String(err)}`),
  });
  return { clock, runner, events, finish };
}

test("alerts: due ones fire at their minute, run one at a time across checks, and the guard holds within the minute", async () => {
  const alerts: MutableItem[] = [
    { id: "a", data: { enabled: true, time: "07:05" } },
    { id: "b", data: { enabled: true, time: "07:05", repeat: "once" } },
    { id: "c", data: { enabled: true, time: "07:06" } },
  ];
  const { clock, runner, events, finish } = alertRig(alerts);
  runner.start();
  await clock.advance(kAlertFirstCheckMs - 1);
  assert.deepEqual(events, [], "the first check comes after 60 s");
  await clock.advance(1); // 07:05:30
  assert.deepEqual(events, ["fired a", "fired b (disabled)", "run a"]);
  // The timer drifts: a second check within the same minute, while the cloud still shows no
  // lastExecutedAt (the write has not come back), fires nothing again.
  await runner.check();
  assert.equal(runner.waiting(), 1);
  assert.deepEqual(events, ["fired a", "fired b (disabled)", "run a"]);
  // The next minute's check fires c while a still runs; b and c wait their turn.
  await clock.advance(kCheckIntervalMs); // 07:06:30
  assert.deepEqual(events.slice(3), ["fired c"]);
  finish.shift()!();
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(events.slice(4), ["done a", "run b"]);
  finish.shift()!();
  await new Promise((r) => setImmediate(r));
  finish.shift()!();
  await runner.settled();
  assert.deepEqual(events.slice(6), ["done b", "run c", "done c"]);
  // A day later: a fires again, b was a one-off and is disabled.
  runner.stop();
  clock.ms = kNow + 86_400_000 + 30_000;
  await runner.check();
  assert.deepEqual(events.slice(9), ["fired a", "run a"]);
});

test("alerts: a failed read is logged and what was fired before still runs", async () => {
  const { runner, events, finish } = alertRig([{ id: "a", data: { enabled: true, time: "07:04" } }]);
  await runner.check();
  assert.deepEqual(events, ["fired a", "run a"]);
  const failing = new AlertRunner({
    clock: new FakeClock(kNow),
    enabledAlerts: () => Promise.reject(new Error("offline")),
    markFired: () => Promise.resolve(),
    run: () => Promise.resolve(),
    onCheckError: (err) => events.push(`error ${(err as Error).message}`),
  });
  await failing.check();
  assert.deepEqual(events, ["fired a", "run a", "error offline"]);
  finish.shift()!();
  await runner.settled();
});
