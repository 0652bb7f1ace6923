import assert from "node:assert/strict";
import { test } from "node:test";
import { codeFromRandom, PairingCodes, pairingActionFor, type CheckOutcome } from "./pairingCodes";

function rig(draws: number[] = [123456, 654321, 42]): { codes: PairingCodes; clock: { now: number } } {
  const clock = { now: 1_000_000 };
  let i = 0;
  const codes = new PairingCodes(() => draws[i++ % draws.length] ?? 0, () => clock.now);
  return { codes, clock };
}

test("pairing: a table of handshakes and how each entry is answered", () => {
  type Step = ["enter", unknown, CheckOutcome["kind"]] | ["wait", number] | ["restart"];
  const cases: { name: string; steps: Step[] }[] = [
    { name: "right code", steps: [["enter", "123456", "verified"]] },
    {
      name: "wrong code five times, then the right one is refused and the code forgotten",
      steps: [
        ["enter", "000000", "wrong"],
        ["enter", "000001", "wrong"],
        ["enter", "000002", "wrong"],
        ["enter", "000003", "wrong"],
        ["enter", "000004", "wrong"],
        ["enter", "123456", "too-many"],
        ["enter", "123456", "no-code"],
      ],
    },
    { name: "four wrong entries still leave the fifth try", steps: [...(Array(4).fill(["enter", "1", "wrong"]) as Step[]), ["enter", "123456", "verified"]] },
    { name: "right code 301 s after it was made gets a new code", steps: [["wait", 301_000], ["enter", "123456", "expired"], ["enter", "654321", "verified"]] },
    { name: "exactly 300 s is still valid", steps: [["wait", 300_000], ["enter", "123456", "verified"]] },
    { name: "the code stored as a number never matches", steps: [["enter", 123456, "wrong"], ["enter", "123456", "verified"]] },
    { name: "a restart between code and entry answers no-code", steps: [["restart"], ["enter", "123456", "no-code"]] },
    { name: "a verified code cannot be used twice", steps: [["enter", "123456", "verified"], ["enter", "123456", "no-code"]] },
  ];
  for (const { name, steps } of cases) {
    let { codes, clock } = rig();
    assert.equal(codes.issue("r1"), "123456", name);
    for (const step of steps) {
      if (step[0] === "wait") clock.now += step[1];
      else if (step[0] === "restart") ({ codes, clock } = rig());
      else assert.equal(codes.check("r1", step[1]).kind, step[2], `${name}: entering ${JSON.stringify(step[1])}`);
    }
  }
});

test("wrong entries are counted per request and reported with their attempt number", () => {
  const { codes } = rig();
  codes.issue("a");
  codes.issue("b");
  assert.deepEqual(codes.check("a", "x"), { kind: "wrong", attempt: 1 });
  assert.deepEqual(codes.check("a", "y"), { kind: "wrong", attempt: 2 });
  assert.deepEqual(codes.check("b", "z"), { kind: "wrong", attempt: 1 });
  assert.deepEqual(codes.describe("a"), { length: 6, wrong: 2 });
});

test("codes have six digits with leading zeros", () => {
  assert.equal(codeFromRandom(42), "000042");
  assert.equal(codeFromRandom(0), "000000");
  assert.equal(codeFromRandom(4_294_967_295), "967295");
  assert.equal(codeFromRandom(1_000_000), "000000");
});

test("which request changes the desktop acts on", () => {
  const cases: [string, Record<string, unknown>, boolean, string | null][] = [
    ["a new request", { status: "pending", deviceName: "Phone" }, false, "issue"],
    ["a new request for this desktop", { status: "pending", desktopId: "me" }, false, "issue"],
    ["another desktop's request", { status: "pending", desktopId: "other" }, false, null],
    ["another desktop's code entry", { status: "submitted", enteredCode: "123456", desktopId: "other" }, true, null],
    ["our own write of codeReady", { status: "pending", codeReady: true }, true, null],
    ["code shown before a restart of this desktop", { status: "pending", codeReady: true }, false, "issue"],
    ["starting over after too many wrong codes", { status: "pending", codeReady: false }, false, "issue"],
    ["starting over while a code is known forgets it", { status: "pending", codeReady: false }, true, "issue"],
    ["a code entered", { status: "submitted", enteredCode: "123456", codeReady: true }, true, "check"],
    ["a code entered as a number is checked (and fails)", { status: "submitted", enteredCode: 123456 }, true, "check"],
    ["a code entered after a restart", { status: "submitted", enteredCode: "1" }, false, "check"],
    ["our own failed answer", { status: "failed", enteredCode: null, codeReady: true }, true, null],
    ["our own verified answer", { status: "verified", codeReady: true }, true, null],
  ];
  for (const [name, data, stored, want] of cases) assert.equal(pairingActionFor(data, "me", stored), want, name);
});
