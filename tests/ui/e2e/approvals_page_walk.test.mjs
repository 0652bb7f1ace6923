// Runs that ask before a tool acts, in the page against a real local cloud, with the fake host's
// substitute for Claude Code asking for Bash: the request card on the desktop and its document for the
// phones, another account refused by the rules, an unsigned allow ignored, the owner's phone or the
// desktop answering first, a stop while waiting, the modes a run gets, and the retry, rate-limit and
// cost lines.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { createAccount } from "./cloud_rest.mjs";
import { eventually, screenshot } from "./harness.mjs";
import { projectDoc, startPipelineSession } from "./pipeline_session.mjs";

let session;
let page;
let phone;
let stranger;
let consoleLines = [];
/** Request documents a test has already taken. */
const seen = new Set();

async function until(read, accept, what, timeoutMs = 15000) {
  try {
    return await eventually(read, accept, timeoutMs);
  } catch (err) {
    throw new Error(`${what}: ${err.message}\n${consoleLines.slice(-30).join("\n")}`);
  }
}

let sent = 0;
async function phoneSays(text) {
  const r = await phone.set(`projects/alpha/messages/phone-${++sent}`, { role: "user", type: "text", text }, ["time"]);
  assert.ok(r.ok, JSON.stringify(r.body));
}

const requests = () => session.list("projects/alpha", "permissionRequests");
const answers = async () => (await session.messages("alpha")).filter((m) => m.role === "assistant");
const hostAnswers = () => page.evaluate(() => window.__pipelineAnswers.map((a) => ({ ...a })));
const lastRun = async () => (await session.runs()).at(-1);
const release = (key) => page.evaluate((k) => window.__pipelineRelease(k), key);
const answerAs = (who, requestId, fields) => who.merge(`projects/alpha/permissionRequests/${requestId}`, fields, ["answeredAt"]);

/** A new request document, once the desktop wrote it. */
async function nextRequest(seen) {
  const list = await until(requests, (l) => l.some((r) => !seen.has(r.id)), "request document written");
  const doc = list.find((r) => !seen.has(r.id));
  seen.add(doc.id);
  return doc;
}

before(async () => {
  session = await startPipelineSession({
    projectCount: 1,
    seed: async (p) => {
      assert.ok((await p.set("projects/alpha", projectDoc(p, "Alpha", "/w/alpha", { claudemdSetupDone: true }), ["createdAt"])).ok);
    },
  });
  ({ page, phone, consoleLines } = session);
  stranger = await createAccount(session.cloud.origin, `stranger.${Date.now()}@example.com`, "str4nger-pass");
  await page.locator('.tab[data-id="alpha"]').click();
});

after(async () => {
  await session?.close();
});

test("a phone prompt asks for Bash; another account cannot answer; the owner's phone allows it", async () => {
  // Left by a run that ended without its clean-up: nobody can answer it, and the next asking run removes it.
  assert.ok((await phone.set("projects/alpha/permissionRequests/left-over", { toolName: "Bash", summary: "old", status: "pending" })).ok);
  seen.add("left-over");
  await phoneSays("ask rm -rf build");
  const card = page.locator("#conv-alpha .approval-card").last();
  await card.locator(".approval-title", { hasText: "Claude asks to use Bash" }).waitFor();
  await card.locator(".approval-summary", { hasText: "rm -rf build" }).waitFor();
  assert.equal((await lastRun()).permissionMode, "ask", "a phone prompt asks by default");
  const doc = await nextRequest(seen);
  assert.deepEqual(
    { toolName: doc.toolName, summary: doc.summary, status: doc.status, desktopId: doc.desktopId },
    { toolName: "Bash", summary: "rm -rf build", status: "pending", desktopId: "0b6c1f2e-8a4d-4c3b-9f1e-2d7a5c9e0f11" },
  );
  await page.locator("#activity-text", { hasText: "Waiting for your answer: Bash" }).waitFor();
  await until(
    async () => (await session.messages("alpha")).find((m) => m.role === "status"),
    (s) => s?.approvalsWaiting === 1,
    "the status document counts the waiting request",
  );
  await until(requests, (l) => !l.some((r) => r.id === "left-over"), "the left-over request removed");
  await screenshot(page, "approvals-01-request");

  // Another account: refused by the rules whatever name it gives, and never reaches the host.
  for (const by of [{ uid: stranger.uid, deviceName: "Intruder" }, { uid: phone.uid, deviceName: "Forged" }]) {
    const r = await answerAs(stranger, doc.id, { status: "allowed", allowToolForRun: true, answeredBy: by });
    assert.equal(r.ok, false, `another account answering as ${by.deviceName}`);
  }
  assert.equal((await stranger.read(`projects/alpha/permissionRequests/${doc.id}`).catch(() => "refused")), "refused");

  // The owner's account without a paired device's signature: no answer; the request waits again.
  const unsigned = await answerAs(phone, doc.id, { status: "allowed", allowToolForRun: true, answeredBy: { uid: phone.uid, deviceName: "Pixel 9" } });
  assert.ok(unsigned.ok, JSON.stringify(unsigned.body));
  await page.locator("#conv-alpha .system-log", { hasText: "An approval from Pixel 9 was ignored: it is not signed by a device this desktop paired" }).waitFor();
  await until(() => phone.read(`projects/alpha/permissionRequests/${doc.id}`), (d) => d?.status === "pending" && !d.answeredBy, "the request reopened");
  assert.deepEqual(await page.evaluate(() => window.__pipelineAdmissions.map((a) => ({ ...a }))), [
    { projectId: "alpha", requestId: doc.id, status: "allowed", allowToolForRun: true },
  ]);
  assert.equal((await hostAnswers()).length, 0, "an unsigned allow never reaches the host");
  assert.equal(await card.locator(".approval-actions").count(), 1, "the desktop can still answer");

  const signature = { deviceId: "key-1", signedAt: Date.now(), signature: "c2lnbmVk" };
  const allowed = await answerAs(phone, doc.id, { status: "allowed", allowToolForRun: false, answeredBy: { uid: phone.uid, deviceName: "Pixel 9", ...signature } });
  assert.ok(allowed.ok, JSON.stringify(allowed.body));
  const [call] = await until(hostAnswers, (a) => a.length === 1, "the page answers the host");
  assert.deepEqual((await page.evaluate(() => window.__pipelineAdmissions.map((a) => ({ ...a })))).at(-1), {
    projectId: "alpha", requestId: doc.id, status: "allowed", allowToolForRun: false, ...signature,
  });
  assert.deepEqual(call, { projectId: "alpha", requestId: doc.id, behavior: "allow", allowToolForRun: false });
  await card.locator(".approval-outcome.allowed", { hasText: /^Allowed by Pixel 9 at / }).waitFor();
  assert.equal(await card.locator(".approval-actions").count(), 0, "the buttons go once answered");

  // The first answer won: a second one is refused by the rules, and the host heard only one.
  const late = await answerAs(phone, doc.id, { status: "denied", answeredBy: { uid: phone.uid, deviceName: "Other phone" } });
  assert.equal(late.ok, false, "a second answer");
  await release("alpha:ask");
  const answer = (await until(answers, (a) => a.length === 1, "the answer")).at(-1);
  assert.equal(answer.text, "Ran rm -rf build.");
  assert.deepEqual(answer.runCost, { costUsd: 0.0421, inputTokens: 12345, outputTokens: 678, cacheReadTokens: 0 });
  await page.locator("#conv-alpha .system-log", { hasText: "Cost: $0.04 · 12.3k tokens in, 678 out" }).waitFor();
  await until(requests, (l) => l.length === 0, "the run's requests are deleted when it ends");
  assert.equal((await hostAnswers()).length, 1);
});

test("a desktop Deny: Claude is told, the cloud names the desktop, the phone's later answer is refused", async () => {
  await phoneSays("ask git push --force");
  const card = page.locator("#conv-alpha .approval-card").last();
  await card.locator(".approval-summary", { hasText: "git push --force" }).waitFor();
  const doc = await nextRequest(seen);
  await card.locator(".approval-deny").click();
  const call = (await until(hostAnswers, (a) => a.length === 2, "the desktop's answer reaches the host")).at(-1);
  assert.equal(call.behavior, "deny");
  assert.equal(call.requestId, doc.id);
  assert.match(call.message, /The user denied this tool use/);
  const stored = await until(() => phone.read(`projects/alpha/permissionRequests/${doc.id}`), (d) => d?.status === "denied", "denial stored");
  assert.equal(stored.answeredBy.uid, phone.uid);
  assert.equal(stored.answeredBy.desktopId, "0b6c1f2e-8a4d-4c3b-9f1e-2d7a5c9e0f11");
  assert.equal(typeof stored.answeredAt, "number");
  const late = await answerAs(phone, doc.id, { status: "allowed", answeredBy: { uid: phone.uid, deviceName: "Pixel 9", deviceId: "key-1", signedAt: Date.now(), signature: "c2ln" } });
  assert.equal(late.ok, false, "the phone's answer after the desktop's");
  await card.locator(".approval-outcome.denied", { hasText: /^Denied by / }).waitFor();
  await screenshot(page, "approvals-02-denied");
  await release("alpha:ask");
  const answer = (await until(answers, (a) => a.length === 2, "the answer")).at(-1);
  assert.match(answer.text, /^Not run: The user denied this tool use/);
  assert.equal((await hostAnswers()).length, 2, "the phone's refused answer never reached the host");
});

test("a stop while a request waits denies it at once and closes the card", async () => {
  await phoneSays("ask sleep 1000");
  const card = page.locator("#conv-alpha .approval-card").last();
  await card.locator(".approval-summary", { hasText: "sleep 1000" }).waitFor();
  await nextRequest(seen);
  assert.ok((await phone.merge("projects/alpha", { stopRequested: true })).ok);
  await card.locator(".approval-outcome.denied", { hasText: "Denied: the run was stopped" }).waitFor();
  await until(() => phone.read("projects/alpha"), (p) => p.processing === false, "idle after the stop");
  await until(requests, (l) => l.length === 0, "the stopped run's request is deleted");
  assert.equal((await answers()).length, 2, "a stopped run writes no answer");
});

test("retries and rate limits show on the desktop and in the status document", async () => {
  await phoneSays("busy");
  await page.locator("#conv-alpha .system-log", { hasText: "Retrying: attempt 3 of 10, next in 20 s" }).waitFor();
  await page.locator("#conv-alpha .system-log", { hasText: /Rate limit reached \(5 hours\): Resets in 2h (9|10)m/ }).waitFor();
  assert.equal(await page.locator("#conv-alpha .system-log", { hasText: "Rate limit" }).count(), 1, "an allowed request's limit says nothing");
  await page.locator("#activity-text", { hasText: "Rate limit reached (5 hours)" }).waitFor();
  const status = await until(
    async () => (await session.messages("alpha")).find((m) => m.role === "status"),
    (s) => s?.retry && s?.rateLimit,
    "retry and limit mirrored",
  );
  assert.deepEqual(status.retry, { attempt: 3, maxRetries: 10, delayMs: 20000 });
  assert.equal(status.rateLimit.status, "rejected");
  assert.equal(status.rateLimit.limitType, "five_hour");
  await screenshot(page, "approvals-03-retry");
  await release("alpha:busy");
  await until(answers, (a) => a.length === 3, "the answer after waiting");
});

test("the modes a run gets: the Settings default for phones, a project's own mode, and the desktop's", async () => {
  await page.click("#settings-btn");
  await page.locator("#settings-panel.open").waitFor();
  assert.equal(await page.inputValue("#settings-remote-permission-mode"), "ask");
  await page.selectOption("#settings-remote-permission-mode", "read_only");
  await page.locator('.settings-project-permission[data-project-id="alpha"] option[value=""]', { hasText: "Settings default (Read-only)" }).waitFor({ state: "attached" });
  await page.locator('.settings-project-permission[data-project-id="alpha"]').scrollIntoViewIfNeeded();
  await screenshot(page, "approvals-04-settings");
  await page.click("#settings-close");
  await phoneSays("plain phone prompt");
  await until(answers, (a) => a.length === 4, "read-only run");
  assert.equal((await lastRun()).permissionMode, "read_only");

  await page.click("#settings-btn");
  await page.selectOption('.settings-project-permission[data-project-id="alpha"]', "approve_all");
  await page.click("#settings-close");
  await phoneSays("project mode prompt");
  await until(answers, (a) => a.length === 5, "project-mode run");
  assert.equal((await lastRun()).permissionMode, "approve_all", "the project's own mode beats the default");

  await page.click("#settings-btn");
  await page.selectOption('.settings-project-permission[data-project-id="alpha"]', "");
  await page.click("#settings-close");
  await page.fill("#prompt-input", "typed here");
  await page.press("#prompt-input", "Enter");
  await until(answers, (a) => a.length === 6, "desktop run");
  assert.equal((await lastRun()).permissionMode, "ask", "a prompt typed at the desktop asks there");
  assert.equal(await page.evaluate(() => localStorage.getItem("vexlo_permission_modes")), JSON.stringify({ remoteDefault: "read_only", projects: {} }));
  assert.ok(!consoleLines.some((l) => l.startsWith("pageerror")), consoleLines.filter((l) => l.startsWith("pageerror")).join("\n"));
});
