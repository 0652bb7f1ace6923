// What a run says about itself while the answer is not there yet: Claude Code retrying its API and
// rate limits (activity line, log line, and fields of the status document for the phones), and its cost
// and tokens at the end (log line, and a field of the answer document).
import { translate } from "../i18n";
import { limitNameKey, rateLimitKey, rateLimitMatters, readRateLimit, readRetry, readRunCost, retryText, costText, type RateLimitState, type RetryState, type RunCost, type TextRef } from "../logic/runVisibility";
import { resetText } from "../logic/usageDisplay";
import { setActivity } from "../view/activity";
import { appendSystemLog } from "../view/conversation";
import { markStatusDirty } from "./statusMirror";

interface Visibility {
  retry: RetryState | null;
  rateLimit: RateLimitState | null;
  /** The limit line last shown, so a limit repeated with every request is said once. */
  shownLimit: string;
  cost: RunCost | null;
}

const runs = new Map<string, Visibility>();

function of(projectId: string): Visibility {
  let v = runs.get(projectId);
  if (!v) {
    v = { retry: null, rateLimit: null, shownLimit: "", cost: null };
    runs.set(projectId, v);
  }
  return v;
}

const said = (ref: TextRef): string => translate(ref.key, ref.params);

export function onRetry(projectId: string, event: Record<string, unknown>): void {
  const retry = readRetry(event);
  if (!retry) return;
  of(projectId).retry = retry;
  const line = said(retryText(retry));
  setActivity(line, projectId);
  appendSystemLog(line, projectId);
  markStatusDirty(projectId);
}

/** "Rate limit reached (5 hours): Resets in 1h 20m", in the page's language. */
export function rateLimitLine(limit: RateLimitState, nowMs: number): string {
  const nameKey = limitNameKey(limit.limitType);
  const reset = limit.resetsAt > 0 ? resetText(new Date(limit.resetsAt * 1000).toISOString(), nowMs) : null;
  return translate(rateLimitKey(limit), {
    limit: nameKey ? translate(nameKey) : limit.limitType || "?",
    reset: reset ? translate("usage_resets_in", { time: "params" in reset ? translate(reset.key, reset.params) : translate(reset.key) }) : "",
  });
}

export function onRateLimit(projectId: string, event: Record<string, unknown>): void {
  const limit = readRateLimit(event);
  if (!limit) return;
  const v = of(projectId);
  v.rateLimit = rateLimitMatters(limit) ? limit : null;
  markStatusDirty(projectId);
  if (!v.rateLimit) return;
  const key = `${limit.status}/${limit.limitType}/${limit.resetsAt}`;
  if (key === v.shownLimit) return;
  v.shownLimit = key;
  const line = rateLimitLine(limit, Date.now());
  setActivity(line, projectId);
  appendSystemLog(line, projectId);
}

/** The run moves again: a retry is over. */
export function onProgress(projectId: string): void {
  const v = runs.get(projectId);
  if (!v?.retry) return;
  v.retry = null;
  markStatusDirty(projectId);
}

/** A `result` or `cost` event: the cost line, kept for the answer document. */
export function onCost(projectId: string, event: Record<string, unknown>): void {
  const cost = readRunCost(event);
  if (!cost) return;
  of(projectId).cost = cost;
  appendSystemLog(said(costText(cost)), projectId);
}

/** Fields of the status document; a field that went is deleted with `remove`. */
export function visibilityStatusFields(projectId: string, remove: () => unknown): Record<string, unknown> {
  const v = runs.get(projectId);
  return {
    retry: v?.retry ? { ...v.retry } : remove(),
    rateLimit: v?.rateLimit ? { ...v.rateLimit } : remove(),
  };
}

/** Fields of the answer document: the run's cost and tokens, when Claude Code reported them. */
export function visibilityAnswerFields(projectId: string): Record<string, unknown> {
  const cost = runs.get(projectId)?.cost;
  return cost ? { runCost: { ...cost } } : {};
}

export function endRunVisibility(projectId: string): void {
  runs.delete(projectId);
}
