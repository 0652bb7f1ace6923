import assert from "node:assert/strict";
import { test } from "node:test";
import { en } from "../i18n/en";
import { costText, rateLimitKey, rateLimitMatters, readRateLimit, readRetry, readRunCost, retryText, type TextRef } from "./runVisibility";

/** The English line, so the table reads as the user reads it. */
function english(ref: TextRef): string {
  return (en[ref.key] ?? ref.key).replace(/\{(\w+)\}/g, (_, name: string) => String(ref.params[name]));
}

test("retry lines", () => {
  const cases: [string, unknown, string | null][] = [
    ["attempt of a maximum", { type: "retry", attempt: 3, maxRetries: 10, delayMs: 20000, error: "overloaded" }, "Retrying: attempt 3 of 10, next in 20 s"],
    ["a delay in part seconds is rounded", { attempt: 1, maxRetries: 10, delayMs: 1499 }, "Retrying: attempt 1 of 10, next in 1 s"],
    ["no known maximum", { attempt: 2, delayMs: 5000 }, "Retrying: attempt 2, next in 5 s"],
    ["no attempt number", { maxRetries: 10, delayMs: 5000 }, null],
    ["an attempt as text", { attempt: "3", maxRetries: 10 }, null],
    ["not a record", "retry", null],
  ];
  for (const [name, value, want] of cases) {
    const retry = readRetry(value);
    assert.equal(retry ? english(retryText(retry)) : null, want, name);
  }
});

test("rate limits: only those that hold the run back are shown", () => {
  const cases: [string, unknown, string | null][] = [
    ["an allowed request says nothing", { status: "allowed", limitType: "five_hour", resetsAt: 1 }, null],
    ["a refusal", { status: "rejected", limitType: "five_hour", resetsAt: 1, utilization: 100 }, "run_rate_limited"],
    ["a warning", { status: "allowed_warning", limitType: "seven_day", resetsAt: 1, utilization: 91 }, "run_rate_limit_warning"],
    ["no status at all", { limitType: "five_hour" }, null],
  ];
  for (const [name, value, want] of cases) {
    const limit = readRateLimit(value);
    assert.ok(limit, name);
    assert.equal(rateLimitMatters(limit) ? rateLimitKey(limit) : null, want, name);
  }
  assert.deepEqual(readRateLimit({ status: "rejected", resetsAt: -5, utilization: "x" }), {
    status: "rejected",
    limitType: "",
    resetsAt: 0,
    utilization: null,
  });
});

test("cost and tokens at the end", () => {
  const cases: [string, unknown, string | null][] = [
    [
      "the result event's fields",
      { type: "result", cost_usd: 0.0421, totalCostUsd: 0.0421, inputTokens: 12345, outputTokens: 678, cacheReadTokens: 0 },
      "Cost: $0.04 · 12.3k tokens in, 678 out",
    ],
    [
      "tokens from the cache are named",
      { totalCostUsd: 1.5, inputTokens: 2_500_000, outputTokens: 1000, cacheReadTokens: 1200 },
      "Cost: $1.50 · 2.5M tokens in (1.2k from cache), 1k out",
    ],
    ["less than a cent shows four places", { cost_usd: 0.0012, inputTokens: 10, outputTokens: 5 }, "Cost: $0.0012 · 10 tokens in, 5 out"],
    ["an old result event without tokens", { type: "result", cost_usd: 0.25 }, "Cost: $0.25 · 0 tokens in, 0 out"],
    ["nothing to say", { type: "result", cost_usd: 0 }, null],
    ["a negative cost and text counts are nothing", { cost_usd: -1, inputTokens: "5" }, null],
  ];
  for (const [name, value, want] of cases) {
    const cost = readRunCost(value);
    assert.equal(cost ? english(costText(cost)) : null, want, name);
  }
});
