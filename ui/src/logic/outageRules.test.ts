import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { readMessage, type ListenerMemory, type ProjectFacts } from "./messageIntake";
import {
  catchUp,
  inArrivalOrder,
  noteExcerpt,
  notRunNoteId,
  promptsToNote,
  readOutageMarks,
  successorMemory,
  type MarkedMessage,
  type RunFacts,
} from "./outageRules";

const stamp = (ms: number) => ({ toMillis: () => ms });

/** A document as the listener reads it; `t` is its time, fields default to a phone's user message. */
function doc(id: string, t: number | null, fields: Record<string, unknown> = {}): MarkedMessage {
  const data: Record<string, unknown> = { role: "user", type: "text", text: `text ${id}`, source: "mobile", ...fields };
  if (t !== null) data["time"] = stamp(t);
  return { msg: readMessage(id, data), marks: readOutageMarks(data) };
}
const answer = (id: string, t: number, promptId?: string | null) =>
  doc(id, t, { role: "assistant", text: "done", ...(promptId === undefined ? {} : { promptId }) });

const personal: RunFacts = { uid: "me", teamMode: false, teamOwnerUid: null, isTeamMember: false, now: 1_000 };
const ownedTeam: RunFacts = { uid: "me", teamMode: true, teamOwnerUid: "me", isTeamMember: false, now: 1_000 };
const memberOfTeam: RunFacts = { uid: "me", teamMode: true, teamOwnerUid: "boss", isTeamMember: true, now: 1_000 };

describe("promptsToNote: which messages a fresh start notes as not run", () => {
  const cases: { name: string; chronological: MarkedMessage[]; facts?: RunFacts; want: string[] }[] = [
    {
      name: "two phone messages that arrived while the desktop was off, after an answered one",
      chronological: [doc("a", 10, { runStartedAt: stamp(11) }), answer("ans-a", 12, "a"), doc("b", 20), doc("c", 30)],
      want: ["b", "c"],
    },
    {
      name: "a message whose run started (answered, stopped or cut off) is never noted",
      chronological: [doc("a", 10, { runStartedAt: stamp(11) })],
      want: [],
    },
    {
      name: "queued behind a run when the desktop died: the running one is cut off, the two waiting are noted",
      chronological: [doc("a", 10, { runStartedAt: stamp(11) }), doc("status", 11, { role: "status", promptId: "a" }), doc("b", 12), doc("c", 13)],
      want: ["b", "c"],
    },
    {
      name: "queued behind an answered run: the answer of the earlier prompt does not count for the waiting ones",
      chronological: [doc("a", 10, { runStartedAt: stamp(11) }), doc("b", 12), doc("c", 13), answer("ans-a", 14, "a"), doc("status", 15, { role: "status", promptId: "b" })],
      want: ["c"],
    },
    {
      name: "an answer naming the message counts even when the start mark is missing",
      chronological: [doc("a", 10), answer("ans-a", 14, "a")],
      want: [],
    },
    {
      name: "an answer of an older version after a message counts as its answer",
      chronological: [doc("a", 10), doc("b", 11), answer("old", 14)],
      want: [],
    },
    {
      name: "an answer to a desktop prompt (promptId null) does not answer a phone message",
      chronological: [doc("a", 10), answer("ans-d", 14, null)],
      want: ["a"],
    },
    {
      name: "a message that already has its note gets no second one",
      chronological: [doc("a", 10), doc(notRunNoteId("a"), 20, { role: "system", notRunFor: "a" }), doc("b", 30)],
      want: ["b"],
    },
    {
      name: "desktop, schedule, empty and pending messages are not prompts the desktop owes",
      chronological: [
        doc("d", 10, { source: "desktop" }),
        doc("s", 11, { source: "schedule" }),
        doc("e", 12, { text: "   " }),
        doc("p", null),
        doc("x", 13, { role: "assistant", promptId: null }),
      ],
      want: [],
    },
    {
      name: "an attachment from the phone is owed a note like a text",
      chronological: [doc("f", 10, { type: "image", imageName: "a.png", storagePath: "u/a.png", text: "" })],
      want: ["f"],
    },
    {
      name: "only the conversation since the last divider counts",
      chronological: [doc("a", 10), doc("div", 20, { role: "divider" }), doc("b", 30)],
      want: ["b"],
    },
    {
      name: "a team project's chat from other members is never noted; the owner's commands are",
      facts: ownedTeam,
      chronological: [
        doc("chat", 10, { source: "team_chat", senderUid: "someone" }),
        doc("own-chat", 11, { source: "team_chat", senderUid: "me" }),
        doc("intruder", 12, { source: "team_command", senderUid: "someone" }),
        doc("cmd", 13, { source: "team_command", senderUid: "me" }),
      ],
      want: ["cmd"],
    },
    {
      name: "a member's desktop never runs a team project's prompts, so it owes no notes",
      facts: memberOfTeam,
      chronological: [doc("cmd", 13, { source: "team_command", senderUid: "boss" })],
      want: [],
    },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const newestFirst = [...c.chronological].reverse();
      assert.deepEqual(
        promptsToNote(newestFirst, c.facts ?? personal).map((m) => m.id),
        c.want,
      );
    });
  }
});

describe("inArrivalOrder", () => {
  test("oldest first, equal times keep their order, pending times last", () => {
    const items = [
      { id: "c", t: 30 },
      { id: "p1", t: null },
      { id: "b2", t: 20 },
      { id: "b1", t: 20 },
      { id: "a", t: 10 },
      { id: "p2", t: null },
    ];
    assert.deepEqual(
      inArrivalOrder(items, (i) => i.t).map((i) => i.id),
      ["a", "b2", "b1", "c", "p1", "p2"],
    );
  });
});

describe("catchUp: a replacement listener carries on from what its predecessor saw", () => {
  const facts: ProjectFacts = { ...personal, sentTexts: new Set() };
  const message = (id: string, t: number | null, fields: Record<string, unknown> = {}) => doc(id, t, fields).msg;

  const cases: { name: string; before: ListenerMemory; newestFirst: ReturnType<typeof message>[]; runs: string[]; after: number | null }[] = [
    {
      name: "messages written during the outage run after the return, oldest first, each once",
      before: { seen: new Set(["a"]), lastProcessedTime: 10 },
      newestFirst: [message("d", 40), message("c", 30), message("b", 20), message("a", 10)],
      runs: ["text b", "text c", "text d"],
      after: 40,
    },
    {
      name: "what the old listener saw or handled is not run again, even when it is newer",
      before: { seen: new Set(["a", "b"]), lastProcessedTime: 10 },
      newestFirst: [message("b", 20), message("a", 10)],
      runs: [],
      after: 10,
    },
    {
      name: "an unseen message not newer than the last one handled stays unrun",
      before: { seen: new Set(["a"]), lastProcessedTime: 50 },
      newestFirst: [message("a", 50), message("late", 40)],
      runs: [],
      after: 50,
    },
    {
      name: "a write still waiting for its time is left for later, not marked seen",
      before: { seen: new Set(), lastProcessedTime: 10 },
      newestFirst: [message("pending", null), message("b", 20)],
      runs: ["text b"],
      after: 20,
    },
    {
      name: "desktop sends and answers written during the outage are not run",
      before: { seen: new Set(), lastProcessedTime: 10 },
      newestFirst: [answer("ans", 30, null).msg, message("mine", 20, { source: "desktop" }), message("b", 15)],
      runs: ["text b"],
      after: 20,
    },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const memory = successorMemory(c.before);
      const decisions = catchUp(memory, c.newestFirst, facts);
      assert.deepEqual(
        decisions.filter((d) => d.decision.kind === "run").map((d) => (d.decision.kind === "run" ? d.decision.text : "")),
        c.runs,
      );
      assert.equal(memory.lastProcessedTime, c.after);
      assert.equal(memory.seen.has("pending"), false);
    });
  }

  test("the replacement's memory is a copy: the old listener's set is left alone", () => {
    const before: ListenerMemory = { seen: new Set(["a"]), lastProcessedTime: 10 };
    const memory = successorMemory(before);
    catchUp(memory, [message("b", 20)], facts);
    assert.deepEqual([...before.seen], ["a"]);
    assert.deepEqual([...memory.seen].sort(), ["a", "b"]);
  });
});

describe("noteExcerpt", () => {
  const cases = [
    { name: "text on one line", fields: { text: "fix\n  the   cart" }, want: "fix the cart" },
    { name: "an attachment with its name", fields: { type: "file", imageName: "log.txt", text: "see" }, want: "[📎 log.txt] see" },
    { name: "cut at 80 characters", fields: { text: "x".repeat(100) }, want: `${"x".repeat(80)}…` },
  ];
  for (const c of cases) test(c.name, () => assert.equal(noteExcerpt(readMessage("m", { role: "user", ...c.fields })), c.want));
});
