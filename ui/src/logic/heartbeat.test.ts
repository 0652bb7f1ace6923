import assert from "node:assert/strict";
import { test } from "node:test";
import { Heartbeat, kHeartbeatIntervalMs, type HeartbeatDeps } from "./heartbeat";

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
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

function rig(): {
  hb: Heartbeat;
  clock: FakeClock;
  network: { online: boolean };
  writes: Deferred<void>[];
  events: string[];
  lines: string[];
} {
  const clock = new FakeClock();
  const network = { online: true };
  const writes: Deferred<void>[] = [];
  const events: string[] = [];
  const lines: string[] = [];
  const deps: HeartbeatDeps = {
    clock,
    probe: () => Promise.resolve(network.online),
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

test("online, offline for several beats, online again: one offline mark and one re-subscription", async () => {
  const { hb, clock, network, writes, events, lines } = rig();
  hb.start();
  assert.equal(clock.ms, kHeartbeatIntervalMs);
  await hb.beat();
  assert.equal(writes.length, 1);
  writes[0]?.resolve();
  await settle();
  network.online = false;
  await hb.beat();
  await hb.beat();
  await hb.beat();
  assert.deepEqual(events, ["offline"]);
  assert.ok(hb.isOffline());
  assert.equal(writes.length, 1, "no presence writes while offline");
  network.online = true;
  await hb.beat();
  writes[1]?.resolve();
  await settle();
  await hb.beat();
  assert.deepEqual(events, ["offline", "resubscribe"]);
  assert.equal(writes.length, 3);
  assert.ok(lines.includes("[heartbeat] went offline"));
  assert.ok(lines.includes("[heartbeat] back online — resubscribing all listeners"));
  assert.ok(lines.includes("[heartbeat] online: false wasOffline: true"));
});

test("a presence write still waiting makes later beats skip their write but still probe", async () => {
  const { hb, network, writes, events } = rig();
  hb.start();
  await hb.beat();
  await hb.beat();
  await hb.beat();
  assert.equal(writes.length, 1, "writes do not queue behind a hanging one");
  network.online = false;
  await hb.beat();
  assert.deepEqual(events, ["offline"], "the loss is still noticed");
  network.online = true;
  await hb.beat();
  assert.deepEqual(events, ["offline", "resubscribe"]);
  writes[0]?.resolve();
  await settle();
  await hb.beat();
  assert.equal(writes.length, 2, "the next beat writes again once the old write ended");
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
    writeBeat: () => Promise.resolve(),
    wentOffline: () => undefined,
    backOnline: () => undefined,
    log: () => undefined,
  });
  hb.start();
  clock.fn?.();
  clock.fn?.();
  clock.fn?.();
  assert.equal(probes, 1);
  pending.resolve(true);
  await settle();
  clock.fn?.();
  assert.equal(probes, 2);
});

test("a failing write or probe is ignored; stopping drops a beat in flight", async () => {
  const clock = new FakeClock();
  const probe = deferred<boolean>();
  const events: string[] = [];
  const hb = new Heartbeat({
    clock,
    probe: () => probe.promise,
    writeBeat: () => Promise.reject(new Error("denied")),
    wentOffline: () => events.push("offline"),
    backOnline: () => events.push("resubscribe"),
    log: () => undefined,
  });
  hb.start();
  const beat = hb.beat();
  hb.stop();
  probe.resolve(false);
  await beat;
  assert.deepEqual(events, [] as string[], "a stopped heartbeat does not act on a late answer");
  assert.equal(clock.fn, null);

  const failing = new Heartbeat({
    clock,
    probe: () => Promise.reject(new Error("boom")),
    writeBeat: () => Promise.reject(new Error("denied")),
    wentOffline: () => events.push("offline"),
    backOnline: () => events.push("resubscribe"),
    log: () => undefined,
  });
  failing.start();
  await failing.beat();
  assert.deepEqual(events, ["offline"], "a probe that throws counts as offline");
});
