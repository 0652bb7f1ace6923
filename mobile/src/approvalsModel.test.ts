import assert from "node:assert/strict";
import { test } from "node:test";
import { translate } from "../../ui/src/i18n/index";
import { costLine, outcomeText, readRequest, statusLines } from "./approvalsModel";

const at = (ms: number) => ({ toMillis: () => ms });

test("a request's card line on the phone", () => {
  const answered = new Date(2026, 0, 1, 9, 5).getTime();
  const base = { toolName: "Bash", summary: "npm test", createdAt: at(1), answeredAt: at(answered) };
  const by = { uid: "u1", deviceName: "Pixel 9" };
  const cases: [string, Record<string, unknown>, string | null][] = [
    ["waiting", { ...base, status: "pending" }, null],
    ["allowed by a phone", { ...base, status: "allowed", answeredBy: by }, "Allowed by Pixel 9 at 09:05"],
    ["allowed for the run", { ...base, status: "allowed", allowToolForRun: true, answeredBy: by }, "Allowed for this run by Pixel 9 at 09:05"],
    ["denied at the desktop", { ...base, status: "denied", answeredBy: { uid: "u1", deviceName: "Desk", desktopId: "d1" } }, "Denied by Desk at 09:05"],
    ["no answer in time", { ...base, status: "timeout" }, "Denied: no answer within 10 minutes"],
    ["the run was stopped", { ...base, status: "stopped" }, "Denied: the run was stopped"],
    ["an answer naming nobody still waits", { ...base, status: "allowed" }, null],
  ];
  for (const [name, data, want] of cases) {
    const r = readRequest("r1", data);
    assert.ok(r, name);
    assert.equal(outcomeText(r, translate), want, name);
  }
  assert.equal(readRequest("r2", { status: "approved", toolName: "Bash" }), null, "an unknown status is no request");
  assert.equal(readRequest("r3", { status: "pending", toolName: 5 }), null, "a request without a tool is none");
});

test("what the status and answer documents add on the phone", () => {
  const now = Date.UTC(2026, 0, 1, 12, 0);
  assert.deepEqual(
    statusLines({ attempt: 3, maxRetries: 10, delayMs: 20000 }, { status: "rejected", limitType: "five_hour", resetsAt: now / 1000 + 9000 }, now, translate),
    ["Retrying: attempt 3 of 10, next in 20 s", "Rate limit reached (5 hours): Resets in 2h 30m"],
  );
  assert.deepEqual(statusLines(undefined, { status: "allowed", limitType: "five_hour", resetsAt: 1 }, now, translate), [], "an allowed request says nothing");
  assert.equal(costLine({ costUsd: 0.0421, inputTokens: 12345, outputTokens: 678, cacheReadTokens: 0 }, translate), "Cost: $0.04 · 12.3k tokens in, 678 out");
  assert.equal(costLine("free", translate), null);
});
