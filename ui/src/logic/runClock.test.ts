import assert from "node:assert/strict";
import { test } from "node:test";
import { RunClock, formatElapsed, type TickClock } from "./runClock";

/** A clock that moves only when told and counts the repeating timers alive. */
function manualClock() {
  let now = 1_000_000;
  const timers = new Set<() => void>();
  const clock: TickClock = {
    now: () => now,
    every(_ms, fn) {
      timers.add(fn);
      return () => timers.delete(fn);
    },
  };
  const advance = (ms: number): void => {
    for (let left = ms; left > 0; left -= 1000) {
      now += Math.min(1000, left);
      for (const fn of [...timers]) fn();
    }
  };
  return { clock, advance, timers };
}

test("elapsed time reads as minutes and seconds, hours only once there are any", () => {
  const cases: Array<[number, string]> = [
    [0, "0:00"],
    [999, "0:00"],
    [42_000, "0:42"],
    [60_000, "1:00"],
    [12 * 60_000 + 5_000, "12:05"],
    [3_600_000 + 2 * 60_000 + 3_000, "1:02:03"],
    [-5_000, "0:00"],
  ];
  for (const [ms, shown] of cases) assert.equal(formatElapsed(ms), shown, `${ms} ms`);
});

test("one tick serves all runs, and none is left once the last run ends", () => {
  const { clock, advance, timers } = manualClock();
  const ticks: string[][] = [];
  const runs = new RunClock(clock, (ids) => ticks.push([...ids]));
  assert.equal(timers.size, 0, "no timer before any run");
  runs.start("a");
  advance(42_000);
  runs.start("b");
  assert.equal(timers.size, 1, "a second run shares the tick");
  advance(3_000);
  assert.equal(runs.elapsed("a"), "0:45");
  assert.equal(runs.elapsed("b"), "0:03");
  assert.deepEqual(ticks.at(-1), ["a", "b"]);
  runs.stop("a");
  assert.equal(runs.elapsed("a"), null);
  assert.equal(timers.size, 1, "b still runs");
  runs.stop("b");
  assert.equal(timers.size, 0, "idle again: nothing wakes the page");
  assert.equal(runs.ticking, false);
  const count = ticks.length;
  advance(10_000);
  assert.equal(ticks.length, count);
  runs.stop("b");
  runs.start("a");
  assert.equal(runs.elapsed("a"), "0:00", "a new run starts from zero");
});
