import assert from "node:assert/strict";
import { test } from "node:test";
import {
  codeFromRandom,
  kMaxCodesPerDevicePerHour,
  kMaxCodesPerHour,
  PairingCodes,
  pairingActionFor,
  type CheckOutcome,
} from "./pairingCodes";

const kKey = "phone-key";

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
    assert.deepEqual(codes.issue("r1", kKey), { kind: "issued", code: "123456" }, name);
    for (const step of steps) {
      if (step[0] === "wait") clock.now += step[1];
      else if (step[0] === "restart") ({ codes, clock } = rig());
      else assert.equal(codes.check("r1", step[1], kKey).kind, step[2], `${name}: entering ${JSON.stringify(step[1])}`);
    }
  }
});

test("wrong entries are counted per request and reported with their attempt number", () => {
  const { codes } = rig();
  codes.issue("a", "ka");
  codes.issue("b", "kb");
  assert.deepEqual(codes.check("a", "x", "ka"), { kind: "wrong", attempt: 1 });
  assert.deepEqual(codes.check("a", "y", "ka"), { kind: "wrong", attempt: 2 });
  assert.deepEqual(codes.check("b", "z", "kb"), { kind: "wrong", attempt: 1 });
  assert.deepEqual(codes.describe("a"), { length: 6, wrong: 2 });
});

test("a code is bound to the device key its request carried when the code was made", () => {
  const cases: { name: string; keyAtEntry: unknown; want: CheckOutcome["kind"] }[] = [
    { name: "the same key", keyAtEntry: kKey, want: "verified" },
    { name: "a key swapped in after the code was shown", keyAtEntry: "attacker-key", want: "tampered" },
    { name: "the key removed", keyAtEntry: undefined, want: "tampered" },
  ];
  for (const { name, keyAtEntry, want } of cases) {
    const { codes } = rig();
    codes.issue("r1", kKey);
    assert.equal(codes.check("r1", "123456", keyAtEntry).kind, want, name);
    if (want === "tampered") assert.equal(codes.check("r1", "123456", kKey).kind, "no-code", `${name}: the code is gone`);
  }
});

test("codes are limited per device key and for all requests together, by the clock", () => {
  const hour = 3_600_000;
  // Each step issues one code (request id, device key) or moves the clock; "limited" carries the retry time.
  type Step = ["issue", string, string, "issued" | number] | ["wait", number];
  const start = 1_000_000;
  const cases: { name: string; steps: Step[] }[] = [
    {
      name: "a fourth code for one key within the hour is refused until the first is an hour old",
      steps: [
        ["issue", "r1", "k", "issued"],
        ["wait", 60_000],
        ["issue", "r1", "k", "issued"],
        ["issue", "r2", "k", "issued"],
        ["issue", "r3", "k", start + hour],
        ["wait", hour - 60_000 - 1],
        ["issue", "r3", "k", start + hour],
        ["wait", 1],
        ["issue", "r3", "k", "issued"],
      ],
    },
    {
      name: "fresh keys for every request still stop at the account's cap",
      steps: [
        ...Array.from({ length: kMaxCodesPerHour }, (_, i): Step => ["issue", `r${i}`, `k${i}`, "issued"]),
        ["issue", "r-next", "k-next", start + hour],
        ["wait", hour],
        ["issue", "r-next", "k-next", "issued"],
      ],
    },
  ];
  for (const { name, steps } of cases) {
    const { codes, clock } = rig();
    clock.now = start;
    steps.forEach((step, i) => {
      if (step[0] === "wait") return void (clock.now += step[1]);
      const got = codes.issue(step[1], step[2]);
      const want = step[3] === "issued" ? "issued" : { kind: "limited", retryAt: step[3] };
      if (want === "issued") assert.equal(got.kind, "issued", `${name}: step ${i}`);
      else assert.deepEqual(got, want, `${name}: step ${i}`);
    });
  }
});

test("an expired code is renewed only within the limit, and a refused renewal forgets the code", () => {
  const { codes, clock } = rig();
  for (let i = 0; i < kMaxCodesPerDevicePerHour; i++) {
    codes.issue("r1", kKey);
    clock.now += 301_000;
  }
  assert.deepEqual(codes.check("r1", "123456", kKey), { kind: "limited", retryAt: 1_000_000 + 3_600_000 });
  assert.equal(codes.has("r1"), false);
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
