// What the phone reads from cloud documents, checked field by field: documents come from other
// clients and are untrusted, so a field of the wrong type reads as absent. The readers of single
// values are the page's (ui/src/logic), so both clients read a document the same way.
import { readAnswerQuestions, readToolSteps, type ToolStep } from "../../ui/src/logic/answerDetails";
import { isRecord, millisOf } from "../../ui/src/logic/cloudValues";
import type { Question } from "../../ui/src/logic/questions";
import { normalizeTodos, type TodoItem } from "../../ui/src/logic/todos";

export type Role = "user" | "assistant" | "status" | "error" | "system" | "divider";

export interface Project {
  id: string;
  name: string;
  path: string;
  processing: boolean;
  createdAtMs: number;
  /** A team project: opens as the team's chat. */
  team: boolean;
}

export interface Step {
  text: string;
  done: boolean;
}

export type Todo = TodoItem;

export interface SentFile {
  name: string;
  size: number;
  url: string;
  expired: boolean;
}

export interface Message {
  id: string;
  role: Role;
  text: string;
  attachmentName: string | null;
  steps: Step[];
  todos: Todo[];
  sentFile: SentFile | null;
  /** An answer's tools with their detail and edits, and the questions Claude asked in it. */
  tools: ToolStep[];
  questions: Question[];
  timeMs: number | null;
  /** Written by this phone and not yet taken by the cloud. */
  pending: boolean;
  /** As the desktop mirrors them: a retry and a rate limit (status), the cost (answer); read by approvalsModel. */
  retry: unknown;
  rateLimit: unknown;
  runCost: unknown;
}

type Data = Record<string, unknown>;

const roles: readonly Role[] = ["user", "assistant", "status", "error", "system", "divider"];

const text = (v: unknown): string => (typeof v === "string" ? v : "");
const flag = (v: unknown): boolean => v === true;

export function readProject(id: string, data: Data): Project {
  return {
    id,
    name: text(data.name) || "(unnamed)",
    path: text(data.path),
    processing: flag(data.processing),
    createdAtMs: millisOf(data.createdAt) ?? 0,
    team: data.teamMode === true,
  };
}

function readSteps(v: unknown): Step[] {
  if (!Array.isArray(v)) return [];
  return v.filter(isRecord).map((s) => ({ text: text(s.text), done: flag(s.done) }));
}

/** Only web addresses become links; anything else (javascript:, data:) is dropped. */
export function safeWebAddress(v: unknown): string {
  const s = text(v);
  return /^https?:\/\//i.test(s) ? s : "";
}

function readSentFile(v: unknown): SentFile | null {
  if (!isRecord(v)) return null;
  const url = safeWebAddress(v.downloadURL);
  if (!url) return null;
  const size = typeof v.size === "number" && Number.isFinite(v.size) && v.size >= 0 ? v.size : 0;
  return { name: text(v.name) || "file", size, url, expired: flag(v.expired) };
}

export function readMessage(id: string, data: Data, pending = false): Message | null {
  const role = roles.find((r) => r === data.role);
  if (!role) return null;
  const isAttachment = data.type === "image" || data.type === "file";
  return {
    id,
    role,
    text: text(data.text),
    attachmentName: isAttachment ? text(data.imageName) || "file" : null,
    steps: readSteps(data.steps),
    todos: normalizeTodos(data.todos),
    sentFile: readSentFile(data.sendfileData),
    tools: readToolSteps(data.tools),
    questions: readAnswerQuestions(data.questions),
    timeMs: millisOf(data.time),
    pending,
    retry: data.retry,
    rateLimit: data.rateLimit,
    runCost: data.runCost,
  };
}

/** The conversation as shown: oldest first, from the last divider on, messages still without a time last. */
export function conversationOrder(messages: Message[]): Message[] {
  const sorted = [...messages].sort((a, b) => (a.timeMs ?? Infinity) - (b.timeMs ?? Infinity));
  let start = 0;
  sorted.forEach((m, i) => {
    if (m.role === "divider") start = i;
  });
  return sorted.slice(start);
}

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export type DeliveryState = "sending" | "queued" | "running";

/**
 * Where each of the user's prompts stands: still on its way to the cloud, waiting for the desktop, or
 * the one the desktop runs now (the first without an answer while the project runs). Prompts that an
 * answer, an error or a divider follow are done and have no state.
 */
export function deliveryStates(ordered: readonly Message[], processing: boolean): Map<string, DeliveryState> {
  const states = new Map<string, DeliveryState>();
  let start = 0;
  ordered.forEach((m, i) => {
    if (m.role === "assistant" || m.role === "error" || m.role === "divider") start = i + 1;
  });
  let running = processing;
  for (const m of ordered.slice(start)) {
    if (m.role !== "user") continue;
    if (m.pending) {
      states.set(m.id, "sending");
      continue;
    }
    states.set(m.id, running ? "running" : "queued");
    running = false;
  }
  for (const m of ordered.slice(0, start)) if (m.role === "user" && m.pending) states.set(m.id, "sending");
  return states;
}

/** The text key the sign-in form shows for an Authentication error code; null keeps the service's text. */
export function signInErrorKey(code: string): string | null {
  switch (code) {
    case "auth/invalid-credential":
    case "auth/invalid-login-credentials":
    case "auth/wrong-password":
    case "auth/user-not-found":
    case "auth/invalid-email":
      return "phone_error_wrong_login";
    case "auth/too-many-requests":
      return "phone_error_too_many";
    case "auth/network-request-failed":
      return "phone_error_network";
    case "auth/user-disabled":
      return "phone_error_disabled";
    default:
      return null;
  }
}
