// What the desktop owes the phone after it was away. A prompt from a phone either runs exactly once or
// gets one note that says it did not: messages that arrive while the network is gone run once it is
// back, in the order they were written; messages that arrive while the desktop is off, or that wait in
// its queue when it dies, stay unrun and get one "not run" note each.
//
// The cloud is the only memory that survives a kill, so the rules read marks on the documents:
// - `runStartedAt` on a user message: a run of it started (it ended with an answer, an error, a stop,
//   or was cut off; none of those gets a "not run" note);
// - `promptId` on status, answer and error documents written by this program: the message the run was
//   for (null for a prompt typed on the desktop). Answers without the field come from older versions;
// - `notRunFor` on a note, whose id is derived from the message id, so a note is written once.

import { textOrNull } from "./cloudValues";
import { decideLaterMessage, displayText, type Decision, type IncomingMessage, type ListenerMemory, type ProjectFacts } from "./messageIntake";

export const kNotRunNotePrefix = "notrun_";
export const kCutOffNotePrefix = "cutoff_";

/** The id of the one "not run" note a message can get. */
export function notRunNoteId(messageId: string): string {
  return `${kNotRunNotePrefix}${messageId}`;
}

/** The id of the one error document an interrupted run (known by its status document) can get. */
export function cutOffNoteId(statusId: string): string {
  return `${kCutOffNotePrefix}${statusId}`;
}

/**
 * Documents in the order they were written (by `time`, oldest first); those still waiting for their
 * server time go last, in the order given. Several messages can arrive in one snapshot, which lists
 * them newest first; taking the newest first would make the older ones look already handled.
 */
export function inArrivalOrder<T>(items: readonly T[], timeOf: (item: T) => number | null): T[] {
  return items
    .map((item, index) => ({ item, index, time: timeOf(item) }))
    .sort((a, b) => {
      if (a.time === null || b.time === null) return a.time === null ? (b.time === null ? a.index - b.index : 1) : -1;
      return a.time - b.time || a.index - b.index;
    })
    .map((e) => e.item);
}

/** What a listener that replaces another of the same session starts from: everything its predecessor saw. */
export function successorMemory(previous: ListenerMemory): ListenerMemory {
  return { seen: new Set(previous.seen), lastProcessedTime: previous.lastProcessedTime };
}

/**
 * The first result of a replacement listener, taken as new arrivals: what came in while the old one was
 * gone is handled in the order written, and what the old one saw is not handled again.
 */
export function catchUp(memory: ListenerMemory, messages: readonly IncomingMessage[], facts: ProjectFacts): { msg: IncomingMessage; decision: Decision }[] {
  return inArrivalOrder(messages, (m) => m.time).map((msg) => ({ msg, decision: decideLaterMessage(msg, memory, facts) }));
}

export interface OutageMarks {
  /** A run of this (user) message was started. */
  runStarted: boolean;
  /** Written by this program's pipeline, which names the prompt (or null); older answers lack the field. */
  promptTagged: boolean;
  promptId: string | null;
  /** On a "not run" note: the message it is about. */
  notRunFor: string | null;
}

export function readOutageMarks(data: Readonly<Record<string, unknown>>): OutageMarks {
  return {
    runStarted: data["runStartedAt"] !== undefined && data["runStartedAt"] !== null,
    promptTagged: Object.prototype.hasOwnProperty.call(data, "promptId"),
    promptId: textOrNull(data["promptId"]),
    notRunFor: textOrNull(data["notRunFor"]),
  };
}

export interface MarkedMessage {
  msg: IncomingMessage;
  marks: OutageMarks;
}

/** The project as the rules need it; no echo check, as nothing was sent from this desktop yet. */
export type RunFacts = Omit<ProjectFacts, "sentTexts">;

/** Whether the desktop would run this message had it arrived while listening. */
function wouldRun(msg: IncomingMessage, facts: RunFacts): boolean {
  const decision = decideLaterMessage(msg, { seen: new Set(), lastProcessedTime: null }, { ...facts, sentTexts: new Set() });
  return decision.kind === "run" || decision.kind === "attachment";
}

/**
 * The messages of a conversation, as a fresh start finds it (newest first, as the listener gets it), that
 * the desktop would have run but never started and that have no note yet: they arrived while it was
 * off, or waited in its queue when it died. Only the conversation since the last divider counts; a
 * message answered by an older version (an answer without `promptId` after it) counts as answered.
 */
export function promptsToNote(newestFirst: readonly MarkedMessage[], facts: RunFacts): IncomingMessage[] {
  if (facts.isTeamMember) return [];
  const docs = [...newestFirst].reverse();
  let from = 0;
  docs.forEach((d, i) => {
    if (d.msg.role === "divider") from = i;
  });
  const noted = new Set<string>();
  const answered = new Set<string>();
  for (const d of docs) {
    if (d.msg.id.startsWith(kNotRunNotePrefix)) noted.add(d.msg.id.slice(kNotRunNotePrefix.length));
    if (d.marks.notRunFor !== null) noted.add(d.marks.notRunFor);
    if (d.marks.promptId !== null) answered.add(d.marks.promptId);
  }
  const result: IncomingMessage[] = [];
  docs.slice(from).forEach((d, i, rest) => {
    const { msg, marks } = d;
    if (msg.role !== "user" || marks.runStarted || noted.has(msg.id) || answered.has(msg.id)) return;
    if (!wouldRun(msg, facts)) return;
    const olderAnswerAfter = rest
      .slice(i + 1)
      .some((later) => (later.msg.role === "assistant" || later.msg.role === "error") && !later.marks.promptTagged);
    if (!olderAnswerAfter) result.push(msg);
  });
  return result;
}

const kExcerptLength = 80;

/** The message as a note quotes it: its shown text on one line, cut to 80 characters. */
export function noteExcerpt(msg: IncomingMessage): string {
  const flat = displayText(msg).replace(/\s+/g, " ").trim();
  return flat.length > kExcerptLength ? `${flat.slice(0, kExcerptLength)}…` : flat;
}
