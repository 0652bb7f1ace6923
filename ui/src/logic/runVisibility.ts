// What a run says about itself beyond its answer: Claude Code retrying its API, a rate limit, and the
// cost and tokens at the end. The same readers serve run events on the desktop and the fields the
// desktop mirrors into cloud documents for the phones, so both show the same line.

import { isRecord, textOr } from "./cloudValues";

export interface TextRef {
  key: string;
  params: Record<string, string | number>;
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? Math.floor(value) : 0;
}

export interface RetryState {
  attempt: number;
  maxRetries: number;
  delayMs: number;
}

/** A `retry` event or a mirrored `retry` field; null without an attempt number. */
export function readRetry(value: unknown): RetryState | null {
  if (!isRecord(value)) return null;
  const attempt = count(value["attempt"]);
  if (attempt === 0) return null;
  return { attempt, maxRetries: count(value["maxRetries"]), delayMs: count(value["delayMs"]) };
}

/** "Retrying: attempt 3 of 10, next in 20 s"; a retry without a known maximum leaves it out. */
export function retryText(retry: RetryState): TextRef {
  const seconds = Math.round(retry.delayMs / 1000);
  return retry.maxRetries > 0
    ? { key: "run_retrying", params: { attempt: retry.attempt, max: retry.maxRetries, seconds } }
    : { key: "run_retrying_open", params: { attempt: retry.attempt, seconds } };
}

export interface RateLimitState {
  status: string;
  limitType: string;
  /** Seconds since 1970; 0 when not known. */
  resetsAt: number;
  utilization: number | null;
}

export function readRateLimit(value: unknown): RateLimitState | null {
  if (!isRecord(value)) return null;
  const utilization = value["utilization"];
  return {
    status: textOr(value["status"], ""),
    limitType: textOr(value["limitType"], ""),
    resetsAt: count(value["resetsAt"]),
    utilization: typeof utilization === "number" && Number.isFinite(utilization) ? utilization : null,
  };
}

/** Claude Code reports every request's limit; only one that holds the run back, or nearly, is shown. */
export function rateLimitMatters(limit: RateLimitState): boolean {
  return limit.status !== "" && limit.status !== "allowed";
}

const kLimitNames: Record<string, string> = {
  five_hour: "usage_5h",
  seven_day: "usage_7d",
  seven_day_sonnet: "usage_7d_sonnet",
  seven_day_opus: "usage_7d_opus",
};

/** The key naming the limit's window, or null for a window we have no name for (shown as given). */
export function limitNameKey(limitType: string): string | null {
  return Object.prototype.hasOwnProperty.call(kLimitNames, limitType) ? (kLimitNames[limitType] ?? null) : null;
}

/** "Rate limit reached" for a refusal, "Close to the rate limit" for a warning. */
export function rateLimitKey(limit: RateLimitState): string {
  return limit.status === "rejected" ? "run_rate_limited" : "run_rate_limit_warning";
}

export interface RunCost {
  costUsd: number;
  inputTokens: number;
  outputTokens: number;
  cacheReadTokens: number;
}

/**
 * The cost and tokens of a `result` or `cost` run event, or of a mirrored `runCost` field; null when
 * the value names neither a cost nor any token.
 */
export function readRunCost(value: unknown): RunCost | null {
  if (!isRecord(value)) return null;
  const costValue = value["totalCostUsd"] ?? value["costUsd"] ?? value["cost_usd"];
  const costUsd = typeof costValue === "number" && Number.isFinite(costValue) && costValue >= 0 ? costValue : 0;
  const cost: RunCost = {
    costUsd,
    inputTokens: count(value["inputTokens"]),
    outputTokens: count(value["outputTokens"]),
    cacheReadTokens: count(value["cacheReadTokens"]),
  };
  if (cost.costUsd === 0 && cost.inputTokens === 0 && cost.outputTokens === 0 && cost.cacheReadTokens === 0) return null;
  return cost;
}

/** 950 → "950", 12345 → "12.3k", 2500000 → "2.5M". */
export function shortCount(n: number): string {
  if (n < 1000) return String(n);
  if (n < 1_000_000) return `${(n / 1000).toFixed(n < 10_000 ? 2 : 1).replace(/\.?0+$/, "")}k`;
  return `${(n / 1_000_000).toFixed(1).replace(/\.0$/, "")}M`;
}

/** Cents for a run that cost something, four places for one that cost less than a cent. */
export function dollars(usd: number): string {
  return `$${usd > 0 && usd < 0.01 ? usd.toFixed(4) : usd.toFixed(2)}`;
}

export function costText(cost: RunCost): TextRef {
  const params = { cost: dollars(cost.costUsd), input: shortCount(cost.inputTokens), output: shortCount(cost.outputTokens) };
  return cost.cacheReadTokens > 0
    ? { key: "run_cost_cached", params: { ...params, cached: shortCount(cost.cacheReadTokens) } }
    : { key: "run_cost", params };
}
