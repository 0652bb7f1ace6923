import assert from "node:assert/strict";
import { test } from "node:test";
import { CaretRest, type RestTimer } from "./caretRest";

function manualTimer(): RestTimer & { fire(): void; pending: number } {
  let due: (() => void)[] = [];
  return {
    after(_ms, fn) {
      due.push(fn);
      return () => {
        due = due.filter((f) => f !== fn);
      };
    },
    fire() {
      const now = due;
      due = [];
      for (const fn of now) fn();
    },
    get pending() {
      return due.length;
    },
  };
}

test("a focused field rests after a while without use, wakes on use, and leaves no timer behind", () => {
  const timer = manualTimer();
  const rest = new CaretRest(timer);
  const field = { readOnly: false };
  rest.used(field);
  rest.used(field);
  assert.equal(timer.pending, 1, "each use replaces the wait");
  timer.fire();
  assert.equal(field.readOnly, true);
  assert.equal(timer.pending, 0, "a resting field keeps no timer");
  rest.used(field);
  assert.equal(field.readOnly, false);
  rest.left();
  assert.equal(timer.pending, 0);
  timer.fire();
  assert.equal(field.readOnly, false, "a field without focus never rests");
});

test("leaving a resting field makes it writable; a field read-only of its own is never touched", () => {
  const timer = manualTimer();
  const rest = new CaretRest(timer);
  const field = { readOnly: false };
  rest.used(field);
  timer.fire();
  rest.left();
  assert.equal(field.readOnly, false);
  const locked = { readOnly: true };
  rest.used(locked);
  assert.equal(timer.pending, 0);
  rest.left();
  assert.equal(locked.readOnly, true);
});
