// A permission request as the phone shows it, read field by field from its document, and the lines a
// run's status and answer documents give about retries, rate limits and cost (the desktop's own texts).
import { answerFromDocument, type Answer } from "../../ui/src/logic/approvalRules";
import { costText, limitNameKey, rateLimitKey, rateLimitMatters, readRateLimit, readRetry, readRunCost, retryText, type TextRef } from "../../ui/src/logic/runVisibility";
import { millisOf as millis } from "../../ui/src/logic/cloudValues";

export type RequestStatus = "pending" | "allowed" | "denied" | "timeout" | "stopped";

export interface PhoneRequest {
  id: string;
  toolName: string;
  summary: string;
  detail: string;
  status: RequestStatus;
  answer: Answer | null;
  createdAtMs: number;
  answeredAtMs: number | null;
}

const kStatuses: readonly RequestStatus[] = ["pending", "allowed", "denied", "timeout", "stopped"];
const text = (v: unknown): string => (typeof v === "string" ? v : "");

export function readRequest(id: string, data: Record<string, unknown>): PhoneRequest | null {
  const status = kStatuses.find((s) => s === data["status"]);
  const toolName = text(data["toolName"]);
  if (!status || !toolName) return null;
  return {
    id,
    toolName,
    summary: text(data["summary"]),
    detail: text(data["detail"]),
    status,
    answer: answerFromDocument(data),
    createdAtMs: millis(data["createdAt"]) ?? 0,
    answeredAtMs: millis(data["answeredAt"]),
  };
}

/** The text lookup in the phone's language, passed in so this module stays free of the page. */
export type Translate = (key: string, params?: Readonly<Record<string, unknown>>) => string;

const textOf = (ref: TextRef, translate: Translate): string => translate(ref.key, ref.params);

/** 24-hour "HH:MM" of a time, as the desktop's log lines show it. */
export const clock = (ms: number): string => {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
};

/** What the card says once the request is no longer waiting; null while it waits. */
export function outcomeText(r: PhoneRequest, translate: Translate): string | null {
  if (r.status === "timeout") return translate("approval_timeout");
  if (r.status === "stopped") return translate("approval_stopped");
  if (!r.answer) return null;
  const who = r.answer.by.deviceName || "a phone";
  const key = r.answer.behavior === "deny" ? "approval_denied_by" : r.answer.allowToolForRun ? "approval_allowed_run_by" : "approval_allowed_by";
  return translate(key, { who, time: r.answeredAtMs !== null ? clock(r.answeredAtMs) : "" });
}

/** The lines under the status card's headline: a retry and a rate limit that holds the run back. */
export function statusLines(retry: unknown, rateLimit: unknown, nowMs: number, translate: Translate): string[] {
  const lines: string[] = [];
  const r = readRetry(retry);
  if (r) lines.push(textOf(retryText(r), translate));
  const limit = readRateLimit(rateLimit);
  if (limit && rateLimitMatters(limit)) {
    const nameKey = limitNameKey(limit.limitType);
    const minutes = limit.resetsAt > 0 ? Math.max(0, Math.floor((limit.resetsAt * 1000 - nowMs) / 60000)) : null;
    const reset = minutes === null ? "" : translate("usage_resets_in", { time: translate("usage_reset_hours", { hours: Math.floor(minutes / 60), mins: minutes % 60 }) });
    lines.push(translate(rateLimitKey(limit), { limit: nameKey ? translate(nameKey) : limit.limitType || "?", reset }));
  }
  return lines;
}

/** "Cost: $0.04 · 12.3k tokens in, 678 out" under an answer, or null. */
export function costLine(runCost: unknown, translate: Translate): string | null {
  const cost = readRunCost(runCost);
  return cost ? textOf(costText(cost), translate) : null;
}
