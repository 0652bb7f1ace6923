import assert from "node:assert/strict";
import { test } from "node:test";
import { watchFirstAnswer } from "./firstAnswer";

/** One timer at a time, fired by hand. */
function handTimers() {
  let pending: { fn: () => void; ms: number } | null = null;
  return {
    timers: {
      setTimeout: (fn: () => void, ms: number) => (pending = { fn, ms }),
      clearTimeout: (handle: unknown) => {
        if (handle === pending) pending = null;
      },
    },
    pending: () => pending,
    fire: () => {
      const due = pending;
      pending = null;
      due?.fn();
    },
  };
}

const cases: { name: string; steps: ("answer" | "limit")[]; silentReports: number; arrivedResults: boolean[] }[] = [
  { name: "an answer within the limit reports no silence", steps: ["answer", "limit"], silentReports: 0, arrivedResults: [false] },
  { name: "silence past the limit is reported once, and the late answer says so", steps: ["limit", "answer"], silentReports: 1, arrivedResults: [true] },
  { name: "only the first answer counts", steps: ["limit", "answer", "answer"], silentReports: 1, arrivedResults: [true, false] },
  { name: "answers before and after the limit: no report", steps: ["answer", "limit", "answer"], silentReports: 0, arrivedResults: [false, false] },
];

for (const c of cases) {
  test(c.name, () => {
    const hand = handTimers();
    let reports = 0;
    const answer = watchFirstAnswer(hand.timers, 15_000, () => reports++);
    assert.equal(hand.pending()?.ms, 15_000);
    const results: boolean[] = [];
    for (const step of c.steps) {
      if (step === "answer") results.push(answer.arrived());
      else hand.fire();
    }
    assert.equal(reports, c.silentReports);
    assert.deepEqual(results, c.arrivedResults);
  });
}

test("the answer cancels the timer", () => {
  const hand = handTimers();
  watchFirstAnswer(hand.timers, 10, () => {}).arrived();
  assert.equal(hand.pending(), null);
});
