// What the phone reads from cloud documents, checked field by field: documents come from other
// clients and are untrusted, so a field of the wrong type reads as absent. The readers of single
// values are the page's (ui/src/logic), so both clients read a document the same way.
import { isRecord, millisOf } from "../../ui/src/logic/cloudValues";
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
  timeMs: number | null;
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

export function readMessage(id: string, data: Data): Message | null {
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
    timeMs: millisOf(data.time),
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

/** Splits an answer into plain and fenced-code parts, so code can be shown apart (as text). */
export function splitCodeFences(answer: string): { code: boolean; text: string }[] {
  const parts: { code: boolean; text: string }[] = [];
  const fence = /^```[^\n]*\n([\s\S]*?)(?:^```[ \t]*$|(?![\s\S]))/gm;
  let last = 0;
  for (let m = fence.exec(answer); m; m = fence.exec(answer)) {
    if (m.index > last) parts.push({ code: false, text: answer.slice(last, m.index) });
    parts.push({ code: true, text: (m[1] ?? "").replace(/\n$/, "") });
    last = fence.lastIndex;
    if (m[0].length === 0) fence.lastIndex++;
  }
  if (last < answer.length) parts.push({ code: false, text: answer.slice(last) });
  return parts.map((p) => (p.code ? p : { code: false, text: p.text.replace(/^\n+|\n+$/g, "") })).filter((p) => p.code || p.text);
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
