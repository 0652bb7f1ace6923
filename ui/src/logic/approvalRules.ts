// A run's permission requests as the desktop keeps them, the document the phones read, and which answer
// is acted on. Requests come from Claude (through the host) and answers from cloud documents any client
// of the account can write: both are data, checked field by field.

import { editDiffLines } from "./diffLines";
import { isRecord, textOr } from "./cloudValues";
import { readSignature, type DocumentSignature } from "./deviceSigning";

/** Phones show the request from the document; a long file or diff is cut to what a card can show. */
export const kMaxDetailChars = 4000;
const kMaxSummaryChars = 300;

export interface PermissionRequest {
  requestId: string;
  toolName: string;
  /** The command, the file or a short text: what the card's first line names. */
  summary: string;
  /** The diff, the content or the input in short. */
  detail: string;
}

function cut(text: string, max: number): string {
  return text.length <= max ? text : `${text.slice(0, max - 1)}…`;
}

function inputDetail(input: Record<string, unknown>): string {
  const diff = editDiffLines(input["old_string"], input["new_string"]);
  if (diff) return diff.map((l) => `${l.kind === "old" ? "-" : "+"} ${l.text}`).join("\n");
  if (typeof input["content"] === "string" && input["content"] !== "") return input["content"];
  // A command with what Claude says it is for.
  const command = [input["description"], input["command"]].filter((v): v is string => typeof v === "string" && v !== "");
  if (command.length > 0) return command.join("\n");
  try {
    return JSON.stringify(input, null, 2);
  } catch {
    return "";
  }
}

function inputSummary(input: Record<string, unknown>): string {
  for (const key of ["command", "file_path", "notebook_path", "path", "url", "pattern", "query"]) {
    const value = input[key];
    if (typeof value === "string" && value !== "") return value;
  }
  return "";
}

/** The request a `permission_request` run event carries, or null when it names no request or tool. */
export function requestFromEvent(event: Record<string, unknown>): PermissionRequest | null {
  const requestId = textOr(event["requestId"], "");
  const toolName = textOr(event["toolName"], "");
  if (requestId === "" || toolName === "") return null;
  const input = isRecord(event["input"]) ? event["input"] : {};
  const summary = textOr(event["summary"], "") || inputSummary(input);
  return {
    requestId,
    toolName: cut(toolName, 100),
    summary: cut(summary, kMaxSummaryChars),
    detail: cut(inputDetail(input), kMaxDetailChars),
  };
}

export type Behavior = "allow" | "deny";

/** Who answered: the uid the rules checked, the device's name to show, and this desktop's id if it was us. */
export interface Answerer {
  uid: string;
  deviceName: string;
  desktopId?: string;
}

export interface Answer {
  behavior: Behavior;
  allowToolForRun: boolean;
  by: Answerer;
  /** A phone's device signature over the answer (kept in `answeredBy` beside who answered). */
  signature?: DocumentSignature;
}

/** The answer a request document holds, or null while it holds none that can be read. */
export function answerFromDocument(data: Record<string, unknown>): Answer | null {
  const status = data["status"];
  if (status !== "allowed" && status !== "denied") return null;
  const by = data["answeredBy"];
  if (!isRecord(by) || typeof by["uid"] !== "string" || by["uid"] === "") return null;
  const answerer: Answerer = { uid: by["uid"], deviceName: cut(textOr(by["deviceName"], ""), 100) };
  if (typeof by["desktopId"] === "string") answerer.desktopId = by["desktopId"];
  const answer: Answer = {
    behavior: status === "allowed" ? "allow" : "deny",
    allowToolForRun: status === "allowed" && data["allowToolForRun"] === true,
    by: answerer,
  };
  const signature = readSignature(by);
  if (signature) answer.signature = signature;
  return answer;
}

/** What the host checks of a phone's "allowed": the fields as the document holds them, and its signature. */
export function admissionFields(projectId: string, requestId: string, answer: Answer): Record<string, unknown> {
  return {
    projectId,
    requestId,
    status: answer.behavior === "allow" ? "allowed" : "denied",
    allowToolForRun: answer.allowToolForRun,
    ...(answer.signature ?? {}),
  };
}

/**
 * Whether the desktop acts on a cloud answer the first-answer rule let through. An "allowed" runs a tool
 * on this computer, so it counts only when the host found it signed by a device this desktop paired (or
 * signatures are switched off); a failed check counts as no answer. A "denied" needs no signature: it
 * gives what the time limit gives, and any client of the account can stop the run anyway.
 */
export function trustsAnswer(answer: Answer, admission: { act: boolean } | null): boolean {
  return answer.behavior === "deny" || admission?.act === true;
}

/**
 * Where one request stands on this desktop: waiting; the desktop's own answer on its way to the cloud
 * (which decides whether it came first); answered; or closed by the host (time limit, stop).
 */
export type LocalState =
  | { phase: "pending" }
  | { phase: "claiming" }
  | { phase: "answered"; answer: Answer }
  | { phase: "closed"; reason: string };

export type AnswerVerdict = "act" | "already_answered" | "not_owner" | "own_answer";

/**
 * Whether a cloud answer is acted on. The first answer wins: only a request still waiting takes one,
 * and while the desktop's own answer is on its way, the cloud's verdict on it decides instead. Only the
 * project owner's clients answer; the desktop's own answer (seen again in its listener) is never acted
 * on twice.
 */
export function judgeCloudAnswer(state: LocalState, answer: Answer, ownerUid: string, ownDesktopId: string): AnswerVerdict {
  if (answer.by.uid !== ownerUid) return "not_owner";
  if (answer.by.desktopId !== undefined && answer.by.desktopId === ownDesktopId) return "own_answer";
  return state.phase === "pending" ? "act" : "already_answered";
}

/** The fields an answer writes into the request document (the answer time is added by the caller). */
export function answerFields(answer: Answer): Record<string, unknown> {
  const by: Record<string, unknown> = { uid: answer.by.uid, deviceName: answer.by.deviceName, ...(answer.signature ?? {}) };
  if (answer.by.desktopId !== undefined) by["desktopId"] = answer.by.desktopId;
  return {
    status: answer.behavior === "allow" ? "allowed" : "denied",
    allowToolForRun: answer.allowToolForRun,
    answeredBy: by,
  };
}

/** What Claude is told with a denial. */
export function denialMessage(answer: Answer): string {
  const who = answer.by.deviceName ? ` on ${answer.by.deviceName}` : "";
  return `The user denied this tool use${who}. Do not try it another way; say what you wanted to do instead.`;
}
