// Which message documents of a project's conversation the desktop shows, and which it runs. A message
// is run at most once: only changes after the first snapshot count, each document id once, and never
// one older than the newest user message already handled. A message dated beyond the desktop's clock
// (give or take the clocks' disagreement) is shown, never run, and does not count as the newest, so a
// document dated in the year 9999 cannot silence every later one. Outside team mode only the owner's
// messages run. Whether a phone message may run at all is the host's decision (its signature); these
// rules come first.

import { millisOf, textList, textOrNull } from "./cloudValues";
import { readSignature, type DocumentSignature } from "./deviceSigning";

/** How far a message's time may lie ahead of the desktop's clock. */
export const kFutureToleranceMs = 10 * 60_000;

export interface IncomingMessage {
  id: string;
  role: string;
  /** "text", "image" or "file"; empty when absent. */
  type: string;
  /** Null when the document's `text` is missing or not a text. */
  text: string | null;
  time: number | null;
  source: string;
  senderUid: string;
  /** Team chat: the sender's name, who has read it, and whether the owner adopted it as a command. */
  senderName: string;
  readBy: string[];
  adopted: boolean;
  imageName: string;
  storagePath: string;
  /** The phone's signature fields, when complete. */
  signature: DocumentSignature | null;
}

/** Reads a message document; every field of the wrong type counts as absent. */
export function readMessage(id: string, data: Readonly<Record<string, unknown>>): IncomingMessage {
  return {
    id,
    role: textOrNull(data["role"]) ?? "",
    type: textOrNull(data["type"]) ?? "",
    text: textOrNull(data["text"]),
    time: millisOf(data["time"]),
    source: textOrNull(data["source"]) ?? "",
    senderUid: textOrNull(data["senderUid"]) ?? "",
    senderName: textOrNull(data["senderName"]) ?? "",
    readBy: textList(data["readBy"]),
    adopted: data["adoptedAsCommand"] === true,
    imageName: textOrNull(data["imageName"]) ?? "",
    storagePath: textOrNull(data["storagePath"]) ?? "",
    signature: readSignature(data),
  };
}

/** "[📎 name] text" for an attachment message, else its text. */
export function displayText(msg: IncomingMessage): string {
  const text = msg.text ?? "";
  if (msg.type !== "image" && msg.type !== "file") return text;
  const label = `[📎 ${msg.imageName || "file"}]`;
  return text ? `${label} ${text}` : label;
}

export type RestoreItem =
  | { kind: "divider" }
  | { kind: "system"; text: string }
  | { kind: "user"; msg: IncomingMessage; text: string }
  | { kind: "assistant"; text: string };

export interface RestorePlan {
  items: RestoreItem[];
  lastProcessedTime: number | null;
  charCount: number;
}

/**
 * The first snapshot (newest first, as the listener gets it): what to show, from the last divider on;
 * the newest user-message time; and the conversation size since the last divider. Team commands
 * show only in team projects.
 */
export function planRestore(newestFirst: readonly IncomingMessage[], now: number, teamMode = false): RestorePlan {
  const docs = [...newestFirst].reverse();
  let from = 0;
  docs.forEach((m, i) => {
    if (m.role === "divider") from = i;
  });
  const items: RestoreItem[] = [];
  for (const m of docs.slice(from)) {
    // In a team, a command is part of the chat every member reads (who asked for the answer that follows).
    if (m.time === null || m.role === "status" || (m.source === "team_command" && !teamMode)) continue;
    if (m.role === "divider") items.push({ kind: "divider" });
    else if (m.role === "system") items.push({ kind: "system", text: m.text ?? "" });
    else if (m.role === "user") items.push({ kind: "user", msg: m, text: displayText(m) });
    else if (m.role === "assistant" || m.role === "error") items.push({ kind: "assistant", text: m.text ?? "" });
  }
  let lastProcessedTime: number | null = null;
  let charCount = 0;
  for (const m of docs) {
    if (m.role === "user" && m.time !== null && !isFuture(m.time, now) && (lastProcessedTime === null || m.time > lastProcessedTime)) {
      lastProcessedTime = m.time;
    }
    if (m.role === "divider") charCount = 0;
    else charCount += (m.text ?? "").length;
  }
  return { items, lastProcessedTime, charCount };
}

function isFuture(time: number, now: number): boolean {
  return time > now + kFutureToleranceMs;
}

export interface ListenerMemory {
  seen: Set<string>;
  lastProcessedTime: number | null;
}

export interface ProjectFacts {
  uid: string;
  teamMode: boolean;
  teamOwnerUid: string | null;
  isTeamMember: boolean;
  /** Texts sent from this desktop in the last 30 seconds. */
  sentTexts: ReadonlySet<string>;
  /** The desktop's clock. */
  now: number;
}

/** How a run changes the conversation size: "/compact" starts it over, other text adds its length. */
export type SizeChange = { reset: true } | { reset: false; add: number };

export type Decision =
  | { kind: "skip"; reason: string }
  | { kind: "divider" }
  | { kind: "system"; text: string }
  | { kind: "teamChat"; msg: IncomingMessage }
  | { kind: "show"; text: string }
  /** Shown with a line saying why it did not run. */
  | { kind: "refuse"; text: string; why: "future" | "not-owner" }
  | { kind: "attachment"; msg: IncomingMessage; shown: string; storagePath: string; name: string; text: string; size: SizeChange }
  | { kind: "run"; msg: IncomingMessage; text: string; size: SizeChange };

function sizeChangeOf(text: string): SizeChange {
  return text === "/compact" ? { reset: true } : { reset: false, add: text.length };
}

/** One added document of a later snapshot, in the fixed order of checks; updates the memory. */
export function decideLaterMessage(msg: IncomingMessage, memory: ListenerMemory, facts: ProjectFacts): Decision {
  if (memory.seen.has(msg.id)) return { kind: "skip", reason: "already seen" };
  // A write of this desktop whose time is still pending; it is not taken up when the time arrives.
  if (msg.time === null) return { kind: "skip", reason: "no time yet" };
  memory.seen.add(msg.id);
  const isCommand = msg.source === "team_command";
  const future = isFuture(msg.time, facts.now);
  if (!future && memory.lastProcessedTime !== null && msg.time <= memory.lastProcessedTime && !isCommand) {
    return { kind: "skip", reason: "not newer than the last processed message" };
  }
  if (msg.role === "user" && !future && (memory.lastProcessedTime === null || msg.time > memory.lastProcessedTime)) {
    memory.lastProcessedTime = msg.time;
  }
  if (msg.role === "divider") return { kind: "divider" };
  if (msg.role === "system") return { kind: "system", text: msg.text ?? "" };
  if (msg.role !== "user") return { kind: "skip", reason: `role ${msg.role || "(none)"}` };
  if (msg.source === "desktop" || msg.source === "schedule") return { kind: "skip", reason: `source ${msg.source}` };
  // Team chat, the user's own from another device included (this desktop's own sends arrive without a
  // time and are shown by the send). Only the owner gives team commands: anyone else's claim to one is
  // chat, shown and never run.
  if (facts.teamMode && (!isCommand || msg.senderUid !== facts.teamOwnerUid)) return { kind: "teamChat", msg };
  if (!isCommand && msg.text !== null && facts.sentTexts.has(msg.text)) return { kind: "skip", reason: "echo of a desktop send" };
  const attachment = (msg.type === "image" || msg.type === "file") && msg.storagePath !== "";
  // A member's desktop runs nothing of the team's; the owner's command shows as the owner's chat.
  if (facts.isTeamMember) return facts.teamMode ? { kind: "teamChat", msg } : { kind: "show", text: displayText(msg) };
  if (future) return { kind: "refuse", text: displayText(msg), why: "future" };
  // A member still listed in a project that left team mode writes with their own uid.
  if (!facts.teamMode && msg.senderUid !== "" && msg.senderUid !== facts.uid) return { kind: "refuse", text: displayText(msg), why: "not-owner" };
  const text = msg.text ?? "";
  if (attachment) {
    return {
      kind: "attachment",
      msg,
      shown: displayText(msg),
      storagePath: msg.storagePath,
      name: msg.imageName || "file",
      text,
      size: sizeChangeOf(text),
    };
  }
  if (msg.text === null) return { kind: "skip", reason: "text is missing or not a text" };
  if (text.trim() === "") return { kind: "skip", reason: "empty text" };
  return { kind: "run", msg, text, size: sizeChangeOf(text) };
}

export const kAttachmentPromptPrefix = "사용자가 파일을 첨부했습니다: ";

/** The prompt for an attached file: the prefix, the local path and, when given, a line with the text. */
export function attachmentPrompt(localPath: string, text: string): string {
  return text ? `${kAttachmentPromptPrefix}${localPath}\n${text}` : `${kAttachmentPromptPrefix}${localPath}`;
}
