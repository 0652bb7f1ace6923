import assert from "node:assert/strict";
import { test } from "node:test";
import { Coalescer, type Timers } from "./saveCoalescer";

class FakeTimers implements Timers {
  now = 0;
  private next = 1;
  private readonly due = new Map<number, { at: number; fn: () => void }>();
  setTimeout(fn: () => void, ms: number): unknown {
    const id = this.next++;
    this.due.set(id, { at: this.now + ms, fn });
    return id;
  }
  clearTimeout(handle: unknown): void {
    this.due.delete(handle as number);
  }
  advance(ms: number): void {
    this.now += ms;
    for (const [id, t] of [...this.due].sort((a, b) => a[1].at - b[1].at)) {
      if (t.at <= this.now) {
        this.due.delete(id);
        t.fn();
      }
    }
  }
}

test("a burst of requests runs once, 500 ms after the last one", () => {
  const timers = new FakeTimers();
  let runs = 0;
  const saver = new Coalescer(500, () => void runs++, timers);
  saver.request();
  timers.advance(300);
  saver.request();
  timers.advance(300);
  saver.request();
  timers.advance(499);
  assert.equal(runs, 0);
  timers.advance(1);
  assert.equal(runs, 1);
  assert.equal(saver.isPending, false);
  timers.advance(5000);
  assert.equal(runs, 1);
});

test("requests after a run start a new wait; cancel drops a pending run", () => {
  const timers = new FakeTimers();
  let runs = 0;
  const saver = new Coalescer(500, () => void runs++, timers);
  saver.request();
  timers.advance(500);
  saver.request();
  timers.advance(500);
  assert.equal(runs, 2);
  saver.request();
  saver.cancel();
  timers.advance(1000);
  assert.equal(runs, 2);
});

test("flush runs a pending request at once and only once; without one it does nothing", async () => {
  const timers = new FakeTimers();
  let runs = 0;
  const saver = new Coalescer(500, () => {
    runs++;
    return Promise.resolve();
  }, timers);
  await saver.flush();
  assert.equal(runs, 0);
  saver.request();
  await saver.flush();
  assert.equal(runs, 1);
  timers.advance(1000);
  assert.equal(runs, 1, "the flushed request does not run again when its timer would have fired");
});
