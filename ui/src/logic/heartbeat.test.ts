import assert from "node:assert/strict";
import { test } from "node:test";
import { Heartbeat, kHeartbeatIntervalMs, type HeartbeatDeps } from "./heartbeat";

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(err: unknown): void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (err: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** An interval clock that fires only when told to. */
class FakeClock {
  fn: (() => void) | null = null;
  ms = 0;
  setInterval(fn: () => void, ms: number): unknown {
    this.fn = fn;
    this.ms = ms;
    return 1;
  }
  clearInterval(): void {
    this.fn = null;
  }
}

/** A cloud whose presence writes are answered when the test says, and a network probe that counts. */
function rig(): {
  hb: Heartbeat;
  clock: FakeClock;
  network: { online: boolean; probes: number };
  writes: Deferred<void>[];
  events: string[];
  lines: string[];
} {
  const clock = new FakeClock();
  const network = { online: true, probes: 0 };
  const writes: Deferred<void>[] = [];
  const events: string[] = [];
  const lines: string[] = [];
  const deps: HeartbeatDeps = {
    clock,
    probe: () => {
      network.probes++;
      return Promise.resolve(network.online);
    },
    writeBeat: () => {
      const d = deferred<void>();
      writes.push(d);
      return d.promise;
    },
    wentOffline: () => events.push("offline"),
    backOnline: () => events.push("resubscribe"),
    log: (line) => lines.push(line),
  };
  return { hb: new Heartbeat(deps), clock, network, writes, events, lines };
}

const settle = (): Promise<void> => new Promise((r) => setImmediate(r));

test("while the cloud answers the presence writes, the beats write and never probe", async () => {
  const answers: { name: string; answer: (d: Deferred<void>) => void }[] = [
    { name: "stored", answer: (d) => d.resolve() },
    { name: "refused (a phone deleted the desktop)", answer: (d) => d.reject(new Error("not-found")) },
  ];
  for (const { name, answer } of answers) {
    const { hb, clock, network, writes, events, lines } = rig();
    hb.start();
    assert.equal(clock.ms, kHeartbeatIntervalMs);
    for (let i = 0; i < 5; i++) {
      await hb.beat();
      const last = writes.at(-1);
      if (last) answer(last);
      await settle();
    }
    assert.equal(writes.length, 5, name);
    assert.equal(network.probes, 0, name);
    assert.deepEqual(events, [], name);
    assert.deepEqual(lines, [], `${name}: a healthy beat logs nothing`);
  }
});

test("a write unanswered for a beat starts a probe: offline once, then back online once with one re-subscription", async () => {
  const { hb, network, writes, events, lines } = rig();
  hb.start();
  await hb.beat();
  assert.equal(writes.length, 1);
  network.online = false;
  await hb.beat();
  assert.equal(network.probes, 1, "the unanswered write made this beat probe");
  await hb.beat();
  await hb.beat();
  assert.deepEqual(events, ["offline"]);
  assert.ok(hb.isOffline());
  assert.equal(writes.length, 1, "no more presence writes while one hangs");
  network.online = true;
  await hb.beat();
  assert.deepEqual(events, ["offline", "resubscribe"]);
  writes[0]?.resolve();
  await settle();
  assert.deepEqual(events, ["offline", "resubscribe"], "the late answer does not re-subscribe again");
  await hb.beat();
  assert.equal(writes.length, 2, "the next beat writes again once the old write ended");
  assert.ok(lines.includes("[heartbeat] went offline"));
  assert.ok(lines.includes("[heartbeat] back online — resubscribing all listeners"));
  assert.ok(lines.includes("[heartbeat] online: false wasOffline: true"));
});

test("offline, the old write answered before any probe succeeds: back online at once", async () => {
  const { hb, network, writes, events } = rig();
  hb.start();
  await hb.beat();
  network.online = false;
  await hb.beat();
  assert.deepEqual(events, ["offline"]);
  writes[0]?.resolve();
  await settle();
  assert.deepEqual(events, ["offline", "resubscribe"]);
  assert.equal(hb.isOffline(), false);
});

test("a beat due while the previous probe still runs is skipped", async () => {
  const clock = new FakeClock();
  let probes = 0;
  const pending = deferred<boolean>();
  const hb = new Heartbeat({
    clock,
    probe: () => {
      probes++;
      return pending.promise;
    },
    writeBeat: () => new Promise<void>(() => undefined),
    wentOffline: () => undefined,
    backOnline: () => undefined,
    log: () => undefined,
  });
  hb.start();
  clock.fn?.(); // writes; the write never answers
  clock.fn?.(); // probes
  clock.fn?.();
  clock.fn?.();
  assert.equal(probes, 1);
  pending.resolve(true);
  await settle();
  clock.fn?.();
  assert.equal(probes, 2);
});

test("a probe that throws counts as offline; stopping drops a beat in flight", async () => {
  const clock = new FakeClock();
  const probe = deferred<boolean>();
  const events: string[] = [];
  const hanging = (): Promise<void> => new Promise<void>(() => undefined);
  const hb = new Heartbeat({
    clock,
    probe: () => probe.promise,
    writeBeat: hanging,
    wentOffline: () => events.push("offline"),
    backOnline: () => events.push("resubscribe"),
    log: () => undefined,
  });
  hb.start();
  await hb.beat();
  const beat = hb.beat();
  hb.stop();
  probe.resolve(false);
  await beat;
  assert.deepEqual(events, [] as string[], "a stopped heartbeat does not act on a late answer");
  assert.equal(clock.fn, null);

  const failing = new Heartbeat({
    clock,
    probe: () => Promise.reject(new Error("boom")),
    writeBeat: hanging,
    wentOffline: () => events.push("offline"),
    backOnline: () => events.push("resubscribe"),
    log: () => undefined,
  });
  failing.start();
  await failing.beat();
  await failing.beat();
  assert.deepEqual(events, ["offline"]);
});
