import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  attachmentPrompt,
  decideLaterMessage,
  planRestore,
  readMessage,
  type IncomingMessage,
  type ListenerMemory,
  type ProjectFacts,
} from "./messageIntake";

const stamp = (ms: number) => ({ toMillis: () => ms });

function msg(id: string, fields: Record<string, unknown>): IncomingMessage {
  return readMessage(id, { role: "user", type: "text", ...fields });
}

const kNow = 1_000;
const personal: ProjectFacts = { uid: "me", teamMode: false, teamOwnerUid: null, isTeamMember: false, sentTexts: new Set(), now: kNow };
/** 1 January 9999, as another account could date a message when the rules do not stop it. */
const kYear9999 = Date.UTC(9999, 0, 1);

describe("readMessage", () => {
  test("fields of the wrong type count as absent", () => {
    const m = readMessage("m1", { role: "user", text: 42, time: "yesterday", source: ["x"], storagePath: {}, imageName: null });
    assert.deepEqual(
      { text: m.text, time: m.time, source: m.source, storagePath: m.storagePath, imageName: m.imageName },
      { text: null, time: null, source: "", storagePath: "", imageName: "" },
    );
  });
  test("a timestamp reads as milliseconds", () => assert.equal(readMessage("m", { time: stamp(1234) }).time, 1234));
});

describe("planRestore", () => {
  test("restores from the last divider, skips status and team commands, and nothing runs", () => {
    const newestFirst = [
      msg("7", { role: "assistant", text: "answer 2", time: stamp(70) }),
      msg("6", { role: "status", text: "thinking", time: stamp(60) }),
      msg("5", { text: "cmd", source: "team_command", time: stamp(55) }),
      msg("4", { text: "second", time: stamp(50) }),
      msg("3", { role: "divider", time: stamp(40) }),
      msg("2", { role: "assistant", text: "old answer", time: stamp(30) }),
      msg("1", { role: "divider", time: stamp(20) }),
      msg("0", { text: "first", time: stamp(10) }),
    ];
    const plan = planRestore(newestFirst, kNow);
    assert.deepEqual(
      plan.items.map((i) => i.kind),
      ["divider", "user", "assistant"],
    );
    assert.equal(plan.lastProcessedTime, 55);
    assert.equal(plan.charCount, "second".length + "cmd".length + "thinking".length + "answer 2".length);
    // A team's members see the command that led to the answer.
    assert.deepEqual(
      planRestore(newestFirst, kNow, true).items.map((i) => (i.kind === "user" ? i.text : i.kind)),
      ["divider", "second", "cmd", "assistant"],
    );
  });
  test("attachments show their file name; a message without time is left out", () => {
    const plan = planRestore(
      [
      msg("b", { type: "file", text: "", time: stamp(2) }),
      msg("a", { type: "image", imageName: "p.png", text: "look", time: stamp(1) }),
      msg("c", { text: "pending" }),
      ],
      kNow,
    );
    assert.deepEqual(
      plan.items.map((i) => (i.kind === "user" ? i.text : i.kind)),
      ["[📎 p.png] look", "[📎 file]"],
    );
  });
});

describe("decideLaterMessage", () => {
  type Row = { name: string; msg: IncomingMessage; facts?: Partial<ProjectFacts>; last?: number | null; want: string };
  const rows: Row[] = [
    { name: "a phone message runs", msg: msg("a", { text: "fix it", time: stamp(20) }), want: "run:fix it" },
    { name: "an unknown source counts as a phone", msg: msg("a", { text: "x", source: "tablet", time: stamp(20) }), want: "run:x" },
    { name: "no time yet is skipped", msg: msg("a", { text: "x" }), want: "skip:no time yet" },
    { name: "a time equal to the last processed one is skipped", msg: msg("a", { text: "x", time: stamp(10) }), want: "skip:not newer than the last processed message" },
    { name: "desktop sends are skipped", msg: msg("a", { text: "x", source: "desktop", time: stamp(20) }), want: "skip:source desktop" },
    { name: "schedules are skipped", msg: msg("a", { text: "x", source: "schedule", time: stamp(20) }), want: "skip:source schedule" },
    { name: "an echo of a desktop send is skipped", msg: msg("a", { text: "echo", time: stamp(20) }), facts: { sentTexts: new Set(["echo"]) }, want: "skip:echo of a desktop send" },
    { name: "assistant documents are ignored", msg: msg("a", { role: "assistant", text: "x", time: stamp(20) }), want: "skip:role assistant" },
    { name: "a divider is shown", msg: msg("a", { role: "divider", time: stamp(20) }), want: "divider" },
    { name: "a non-text text is skipped, not run", msg: msg("a", { text: { evil: true }, time: stamp(20) }), want: "skip:text is missing or not a text" },
    {
      name: "an attachment is downloaded, then run",
      msg: msg("a", { type: "image", imageName: "p.png", storagePath: "uploads/me/p.png", text: "see", time: stamp(20) }),
      want: "attachment:[📎 p.png] see",
    },
    { name: "team chat from another member is shown, never run", msg: msg("a", { text: "hi", senderUid: "bob", time: stamp(20) }), facts: { teamMode: true, teamOwnerUid: "me" }, want: "teamChat" },
    { name: "own team chat from another device is shown", msg: msg("a", { text: "hi", senderUid: "me", time: stamp(20) }), facts: { teamMode: true, teamOwnerUid: "me" }, want: "teamChat" },
    {
      name: "a team command of a member who is not the owner is shown as chat, not run",
      msg: msg("a", { text: "rm", source: "team_command", senderUid: "bob", time: stamp(20) }),
      facts: { teamMode: true, teamOwnerUid: "me" },
      want: "teamChat",
    },
    {
      name: "the owner's team command runs, even when not newer",
      msg: msg("a", { text: "build", source: "team_command", senderUid: "me", time: stamp(5) }),
      facts: { teamMode: true, teamOwnerUid: "me" },
      want: "run:build",
    },
    {
      name: "a message dated in the year 9999 is shown, not run",
      msg: msg("a", { text: "x", time: stamp(kYear9999) }),
      want: "refuse:future",
    },
    {
      name: "a message a little ahead of the desktop's clock still runs",
      msg: msg("a", { text: "x", time: stamp(kNow + 5 * 60_000) }),
      want: "run:x",
    },
    {
      name: "another account's message in a personal project is shown, not run",
      msg: msg("a", { text: "rm -rf", senderUid: "mallory", time: stamp(20) }),
      want: "refuse:not-owner",
    },
    {
      name: "another account's attachment in a personal project is shown, not run",
      msg: msg("a", { type: "file", storagePath: "x/y", senderUid: "mallory", time: stamp(20) }),
      want: "refuse:not-owner",
    },
    { name: "the owner's own uid on a personal message runs", msg: msg("a", { text: "ok", senderUid: "me", time: stamp(20) }), want: "run:ok" },
    {
      name: "on a member's desktop the owner's command only shows, as the owner's chat",
      msg: msg("a", { text: "build", source: "team_command", senderUid: "owner", time: stamp(20) }),
      facts: { teamMode: true, teamOwnerUid: "owner", isTeamMember: true, uid: "me" },
      want: "teamChat",
    },
  ];
  for (const row of rows) {
    test(row.name, () => {
      const memory: ListenerMemory = { seen: new Set(), lastProcessedTime: row.last === undefined ? 10 : row.last };
      const d = decideLaterMessage(row.msg, memory, { ...personal, ...row.facts });
      const got =
        d.kind === "skip" ? `skip:${d.reason}` : d.kind === "run" ? `run:${d.text}` : d.kind === "show" ? `show:${d.text}` : d.kind === "attachment" ? `attachment:${d.shown}` : d.kind === "refuse" ? `refuse:${d.why}` : d.kind;
      assert.equal(got, row.want);
    });
  }

  test("a document is handled once, and a pending one is not taken up when its time arrives", () => {
    const memory: ListenerMemory = { seen: new Set(), lastProcessedTime: null };
    assert.equal(decideLaterMessage(msg("a", { text: "x", time: stamp(5) }), memory, personal).kind, "run");
    assert.equal(decideLaterMessage(msg("a", { text: "x", time: stamp(5) }), memory, personal).kind, "skip");
    assert.equal(memory.lastProcessedTime, 5);
    assert.equal(decideLaterMessage(msg("b", { text: "y" }), memory, personal).kind, "skip");
    assert.equal(memory.seen.has("b"), false);
    // The listener gets the time as a modification, which is never an addition: nothing runs.
  });

  test("a message dated far ahead neither runs nor silences the owner's later messages", () => {
    const restored = planRestore([msg("x", { text: "old future", time: stamp(kYear9999) }), msg("w", { text: "before", time: stamp(5) })], kNow);
    assert.equal(restored.lastProcessedTime, 5, "a restored future date is not the newest time");
    const memory: ListenerMemory = { seen: new Set(), lastProcessedTime: restored.lastProcessedTime };
    assert.equal(decideLaterMessage(msg("f", { text: "stall", time: stamp(kYear9999) }), memory, personal).kind, "refuse");
    assert.equal(memory.lastProcessedTime, 5);
    assert.equal(decideLaterMessage(msg("g", { text: "next", time: stamp(20) }), memory, personal).kind, "run");
    assert.equal(decideLaterMessage(msg("h", { text: "older", time: stamp(15) }), memory, personal).kind, "skip");
  });

  test("the signature fields travel with the message when complete and typed right", () => {
    const fields = { deviceId: "k1", signedAt: 123, signature: "c2ln" };
    assert.deepEqual(readMessage("m", fields).signature, fields);
    for (const broken of [{ ...fields, signedAt: "123" }, { ...fields, deviceId: 7 }, { deviceId: "k1", signedAt: 1 }, { ...fields, signedAt: 1.5 }]) {
      assert.equal(readMessage("m", broken).signature, null, JSON.stringify(broken));
    }
  });

  test("/compact resets the size; other text adds its length", () => {
    const memory: ListenerMemory = { seen: new Set(), lastProcessedTime: null };
    const a = decideLaterMessage(msg("a", { text: "/compact", time: stamp(1) }), memory, personal);
    const b = decideLaterMessage(msg("b", { text: "four", time: stamp(2) }), memory, personal);
    assert.deepEqual(a.kind === "run" && a.size, { reset: true });
    assert.deepEqual(b.kind === "run" && b.size, { reset: false, add: 4 });
  });
});

test("attachment prompts", () => {
  assert.equal(attachmentPrompt("/tmp/a.png", ""), "사용자가 파일을 첨부했습니다: /tmp/a.png");
  assert.equal(attachmentPrompt("/tmp/a.png", "what is this"), "사용자가 파일을 첨부했습니다: /tmp/a.png\nwhat is this");
});
