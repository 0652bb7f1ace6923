import assert from "node:assert/strict";
import { test } from "node:test";
import {
  approveInTurn,
  claimInviteCode,
  deleteInPages,
  inviteCodeFrom,
  inviteLink,
  isInviteCode,
  isTeamFull,
  kInviteAlphabet,
  memberLimit,
  messagesToMarkRead,
  teamBubbleOf,
  teamCommandMayRun,
  teamDisplayName,
  unreadCount,
  type ApprovalOutcome,
  type SignatureVerdict,
  type TeamBubbleFacts,
} from "./teamRules";

test("invite codes: every byte maps into the 32-letter alphabet without the look-alikes", () => {
  assert.equal(kInviteAlphabet.length, 32);
  for (const c of "IO01") assert.ok(!kInviteAlphabet.includes(c), c);
  const seen = new Set<string>();
  for (let b = 0; b < 256; b++) {
    const code = inviteCodeFrom([b, b, b, b, b, b]);
    assert.ok(isInviteCode(code), code);
    seen.add(code[0] ?? "");
  }
  assert.equal(seen.size, 32, "all 32 letters are reachable");
  assert.equal(inviteCodeFrom([0, 31, 32, 255, 8, 24]), "A9A9J2");
  assert.throws(() => inviteCodeFrom([1, 2, 3]));
  for (const bad of ["ABCDE", "ABCDEI", "abcdef", 123456, null]) assert.equal(isInviteCode(bad), false, String(bad));
});

test("invite codes: a code that an invite already holds is never taken; another is drawn", async () => {
  const existing = new Set(["AAAAAA", "BBBBBB"]);
  const draws = [[0, 0, 0, 0, 0, 0], [1, 1, 1, 1, 1, 1], [2, 2, 2, 2, 2, 2]];
  const tried: string[] = [];
  let i = 0;
  const createIfAbsent = (code: string): Promise<boolean> => {
    tried.push(code);
    if (existing.has(code)) return Promise.resolve(false);
    existing.add(code);
    return Promise.resolve(true);
  };
  const code = await claimInviteCode(() => draws[i++] ?? [], createIfAbsent);
  assert.equal(code, "CCCCCC");
  assert.deepEqual(tried, ["AAAAAA", "BBBBBB", "CCCCCC"]);

  // Clash after clash: conversion gives up instead of looping or overwriting.
  let drawn = 0;
  const none = await claimInviteCode(
    () => (drawn++, [0, 0, 0, 0, 0, 0]),
    () => Promise.resolve(false),
    3,
  );
  assert.equal(none, null);
  assert.equal(drawn, 3);
});

test("invite link: the join page for the code, whatever the base ends with", () => {
  assert.equal(inviteLink("https://site.test/join", "ABC234"), "https://site.test/join/ABC234");
  assert.equal(inviteLink("http://127.0.0.1:9/mobile/#/join/", "ABC234"), "http://127.0.0.1:9/mobile/#/join/ABC234");
});

test("member limit: 10 after conversion, 20 without maxMembers, malformed values count as absent", () => {
  const members = (n: number): string[] => Array.from({ length: n }, (_, i) => `u${i}`);
  const cases: [string, unknown, number, boolean][] = [
    ["converted team with 9", 10, 9, false],
    ["converted team with 10: the eleventh is refused", 10, 10, true],
    ["no maxMembers, 19", undefined, 19, false],
    ["no maxMembers, 20", undefined, 20, true],
    ["text maxMembers", "50", 20, true],
    ["fractional maxMembers", 2.5, 19, false],
    ["zero maxMembers", 0, 20, true],
  ];
  for (const [name, max, count, full] of cases) assert.equal(isTeamFull(members(count), max), full, name);
  assert.equal(memberLimit(10), 10);
  assert.equal(memberLimit(null), 20);
});

test("Approve All: one approval after another, ending at the first that finds the team full", async () => {
  // A team of 10 with 8 members and four requests: two fit, the third finds it full, the fourth is not tried.
  const members = ["o", ...Array.from({ length: 7 }, (_, i) => `m${i}`)];
  let running = 0;
  const approve = async (uid: string): Promise<ApprovalOutcome> => {
    running++;
    assert.equal(running, 1, "approvals never overlap");
    await Promise.resolve();
    const outcome: ApprovalOutcome = isTeamFull(members, 10) ? "full" : (members.push(uid), "approved");
    running--;
    return outcome;
  };
  const outcomes = await approveInTurn(["a", "b", "c", "d"], approve);
  assert.deepEqual(outcomes, ["approved", "approved", "full"]);
  assert.equal(members.length, 10);
  assert.deepEqual(await approveInTurn(["x", "y"], () => Promise.resolve("failed")), ["failed", "failed"]);
});

test("deleting a team: 1200 messages go in pages of 499, 499 and 202; an exact page ends with an empty read", async () => {
  const run = async (count: number): Promise<{ pages: number[]; reads: number; left: number }> => {
    let docs = Array.from({ length: count }, (_, i) => `m/${i}`);
    let reads = 0;
    const pages = await deleteInPages(
      (size) => (reads++, Promise.resolve(docs.slice(0, size))),
      (paths) => {
        docs = docs.filter((d) => !paths.includes(d));
        return Promise.resolve();
      },
    );
    return { pages, reads, left: docs.length };
  };
  assert.deepEqual(await run(1200), { pages: [499, 499, 202], reads: 3, left: 0 });
  assert.deepEqual(await run(998), { pages: [499, 499], reads: 3, left: 0 });
  assert.deepEqual(await run(0), { pages: [], reads: 1, left: 0 });
  // A failed batch stops the deletion rather than reading the same page forever.
  await assert.rejects(deleteInPages(() => Promise.resolve(["a"]), () => Promise.reject(new Error("denied")), 1), /denied/);
});

test("read marks: the newest 50 user messages, only those without the reader", () => {
  const msgs = Array.from({ length: 60 }, (_, i) => ({ id: `m${i}`, readBy: i % 2 === 0 ? ["me"] : ["other"] }));
  const ids = messagesToMarkRead(msgs, "me");
  assert.equal(ids.length, 25);
  assert.ok(ids.every((id) => Number(id.slice(1)) % 2 === 1 && Number(id.slice(1)) < 50));
  assert.deepEqual(messagesToMarkRead([{ id: "a", readBy: ["me"] }], "me"), []);
});

test("names and unread counts", () => {
  assert.equal(teamDisplayName("Kim", "kim@x.test"), "Kim");
  assert.equal(teamDisplayName("", "lee@x.test"), "lee");
  assert.equal(teamDisplayName(null, "@x.test"), "User");
  assert.equal(teamDisplayName(undefined, undefined), "User");
  assert.equal(unreadCount(3, 1), 2);
  assert.equal(unreadCount(3, 5), 0);
  assert.equal(unreadCount(1, 0), 0);
});

test("a team command runs only when adopted at the desktop or sent by the owner and signed by a paired device", () => {
  const owner = "owner";
  const cases: [string, { source: string; senderUid: string }, string | null, SignatureVerdict | null, boolean][] = [
    ["owner's paired phone, signed", { source: "team_command", senderUid: owner }, owner, "signed", true],
    ["owner's uid, unsigned while unsigned prompts are allowed", { source: "team_command", senderUid: owner }, owner, "unsigned-allowed", false],
    ["owner's uid, a key this desktop never paired", { source: "team_command", senderUid: owner }, owner, "unknown-device", false],
    ["owner's uid, signature over other text", { source: "team_command", senderUid: owner }, owner, "bad-signature", false],
    ["owner's uid, replayed", { source: "team_command", senderUid: owner }, owner, "replayed", false],
    ["a member claiming a team command, even signed", { source: "team_command", senderUid: "mem" }, owner, "signed", false],
    ["a team without an owner on record", { source: "team_command", senderUid: "" }, null, "signed", false],
    ["plain chat is never a command", { source: "team_chat", senderUid: owner }, owner, "signed", false],
    ["not yet asked", { source: "team_command", senderUid: owner }, owner, null, false],
  ];
  for (const [name, claim, ownerUid, verdict, runs] of cases) assert.equal(teamCommandMayRun(claim, ownerUid, verdict), runs, name);
});

test("team bubbles: whose style, the owner's command button and the highlight of an adopted message", () => {
  const base: TeamBubbleFacts = {
    uid: "owner",
    ownerUid: "owner",
    isOwner: true,
    senderUid: "mem",
    senderName: "Mina",
    source: "team_chat",
    adopted: false,
    memberCount: 3,
    readByCount: 1,
  };
  const cases: [string, Partial<TeamBubbleFacts>, Partial<ReturnType<typeof teamBubbleOf>>][] = [
    ["a member's chat at the owner's desktop", {}, { kind: "team", commandButton: true, unread: 2, senderIsOwner: false }],
    ["adopted: highlighted, no button", { adopted: true }, { kind: "team", highlighted: true, commandButton: false }],
    ["the owner's own message keeps the button", { senderUid: "owner", senderName: "Owen" }, { kind: "user", commandButton: true }],
    ["no sender name: the plain bubble", { senderName: "" }, { kind: "user", senderName: "User" }],
    [
      "the owner's chat at a member's desktop",
      { uid: "mem", isOwner: false, senderUid: "owner", senderName: "Owen" },
      { kind: "team", commandButton: false, senderIsOwner: true },
    ],
    ["a desktop-sourced message is the user's style", { source: "desktop" }, { kind: "user" }],
    ["a phone's team command, restored, is not offered again", { senderUid: "owner", source: "team_command" }, { kind: "user", commandButton: false }],
  ];
  for (const [name, facts, expected] of cases) {
    const bubble = teamBubbleOf({ ...base, ...facts });
    for (const [key, value] of Object.entries(expected)) assert.equal(bubble[key as keyof typeof bubble], value, `${name}: ${key}`);
  }
});
