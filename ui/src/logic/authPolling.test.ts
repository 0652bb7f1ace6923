import assert from "node:assert/strict";
import { test } from "node:test";
import { startAuthPolling, type PollTimer } from "./authPolling";

/** A timer that fires only when told; `pending` holds the scheduled calls. */
function manualTimer() {
  const pending: Array<{ ms: number; fn: () => void; cancelled: boolean }> = [];
  const timer: PollTimer = {
    after(ms, fn) {
      const entry = { ms, fn, cancelled: false };
      pending.push(entry);
      return () => (entry.cancelled = true);
    },
  };
  const fire = async (): Promise<boolean> => {
    const next = pending.shift();
    if (!next) return false;
    if (!next.cancelled) next.fn();
    for (let i = 0; i < 5; i++) await Promise.resolve();
    return true;
  };
  return { timer, pending, fire };
}

function world(answers: Array<boolean | "fail">) {
  const t = manualTimer();
  const events: string[] = [];
  let checks = 0;
  const stop = startAuthPolling({
    check: () => {
      const a = answers[Math.min(checks, answers.length - 1)];
      checks += 1;
      return a === "fail" ? Promise.reject(new Error("no claude")) : Promise.resolve({ authenticated: a === true });
    },
    timer: t.timer,
    intervalMs: 2000,
    maxPolls: 60,
    onAuthenticated: () => events.push(`authenticated after ${checks}`),
    onGiveUp: () => events.push(`gave up after ${checks}`),
  });
  return { ...t, events, stop, checks: () => checks };
}

test("polling stops at the first authenticated answer; failed checks are ignored", async () => {
  const w = world([false, "fail", false, true]);
  assert.equal(w.checks(), 0, "the first check waits one interval");
  assert.equal(w.pending[0]?.ms, 2000);
  while (await w.fire());
  assert.deepEqual(w.events, ["authenticated after 4"]);
});

test("polling gives up after the 60th unsuccessful check, and reports nothing once stopped", async () => {
  const never = world([false]);
  while (await never.fire());
  assert.deepEqual(never.events, ["gave up after 60"]);

  const stopped = world([false, true]);
  await stopped.fire();
  stopped.stop();
  while (await stopped.fire());
  assert.deepEqual(stopped.events, []);
  assert.equal(stopped.checks(), 1);
});
