// Desktop presence against a standalone local cloud that goes away: the page (fake host bridge) registers
// its desktop; the phone client (served by the cloud at /mobile/) sees it online, asks it for usage and an
// update and pairs with a wrong code first; the desktop removes the phone; another account is refused the
// user's request documents; during a 30 s network cut a desktop prompt runs and answers, and the cut ends
// with the desktop back online, its listeners re-subscribed once, the cut's prompt and answer stored once
// and a message after the cut run; once the desktop page is gone the phone marks it offline.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { signIn, waitForScreen } from "./account_steps.mjs";
import { createAccount, decodeFields } from "./cloud_rest.mjs";
import { startCloudProcess } from "../../support/cloud_process.mjs";
import { checkScreen } from "./a11y.mjs";
import { eventually, freePort, kApiKey, kFakeHostVersion, kProjectId, launchChromium, loadTable, repoRoot, screenshot, startPageServer } from "./harness.mjs";

const cloudBinary = process.env.VEXLO_CLOUD_BIN;
const kOutageMs = Number(process.env.PRESENCE_OUTAGE_MS ?? 30_000);
const kUsage = {
  five_hour: { utilization: 42.4, resets_at: "2026-12-16T20:00:00Z" },
  seven_day: { utilization: 7, resets_at: "2026-12-20T09:00:00Z" },
};

let cloudPort;
let dataDir;
let mobileDist;
let phone;
let cloudProcess;
let server;
let browser;
let page;
let owner;
let desktopId;
const consoleLines = [];

/** Starts vexlo-cloud on the suite's port and data folder; resolves once it answers. */
async function startCloud(allowOrigin) {
  return startCloudProcess(cloudBinary, cloudPort, [
    "--data", dataDir, "--project", kProjectId, "--auto-verify", "--allow-origin", allowOrigin, "--mobile", mobileDist,
  ]);
}

/** The project's messages as the cloud holds them. */
async function listMessages(projectId) {
  const res = await fetch(`http://127.0.0.1:${cloudPort}/v1/projects/${kProjectId}/databases/(default)/documents/projects/${projectId}:runQuery?key=${kApiKey}`, {
    method: "POST",
    headers: { "content-type": "text/plain", authorization: `Bearer ${owner.idToken}` },
    body: JSON.stringify({ structuredQuery: { from: [{ collectionId: "messages" }] } }),
  });
  assert.ok(res.ok, `runQuery messages: HTTP ${res.status}`);
  return (await res.json()).filter((r) => r.document).map((r) => decodeFields(r.document.fields));
}

async function stopCloud() {
  if (!cloudProcess || cloudProcess.exitCode !== null) return;
  const exited = new Promise((r) => cloudProcess.once("exit", r));
  cloudProcess.kill("SIGTERM");
  await exited;
}

before(async () => {
  assert.ok(cloudBinary, "VEXLO_CLOUD_BIN names the local cloud executable");
  cloudPort = await freePort();
  dataDir = await mkdtemp(path.join(tmpdir(), "vexlo-presence-cloud-"));
  mobileDist = await mkdtemp(path.join(tmpdir(), "vexlo-presence-mobile-"));
  const built = spawnSync(process.execPath, [path.join(repoRoot, "mobile", "build.mjs"), `--outdir=${mobileDist}`], { encoding: "utf8" });
  assert.equal(built.status, 0, `phone client build: ${built.stderr}`);
  server = await startPageServer({
    cloudOrigin: `http://127.0.0.1:${cloudPort}`,
    fakeHost: {
      cloud: { mode: "emulator", host: "127.0.0.1", port: cloudPort, projectId: kProjectId, apiKey: kApiKey },
      systemInfo: { os: "linux", hostname: "walk-host" },
      usage: kUsage,
    },
  });
  cloudProcess = await startCloud(server.origin);
  const origin = `http://127.0.0.1:${cloudPort}`;
  owner = await createAccount(origin, `presence.${Date.now()}@example.com`, "presence123");
  browser = await launchChromium();
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 }, locale: "en-US" });
  page = await context.newPage();
  page.on("console", (msg) => consoleLines.push(msg.text()));
  await page.goto(server.url);
  await signIn(page, owner);
  await waitForScreen(page, "dashboard-section");
  desktopId = await page.evaluate(() => localStorage.getItem("vexlo_desktop_id"));

  const phoneContext = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  phone = await phoneContext.newPage();
  phone.problems = [];
  phone.on("pageerror", (e) => phone.problems.push(String(e)));
  await phone.goto(`http://127.0.0.1:${cloudPort}/mobile/`);
  await phone.locator("#signin-email").waitFor();
  await phone.fill("#signin-email", owner.email);
  await phone.fill("#signin-password", owner.password);
  await phone.click("#signin-button");
  await phone.locator("#project-list").waitFor();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await stopCloud();
  if (dataDir) await rm(dataDir, { recursive: true, force: true });
  if (mobileDist) await rm(mobileDist, { recursive: true, force: true });
});

test("the desktop registers itself and shows its name and id in Settings", async () => {
  const desktop = await eventually(() => owner.read(`users/{uid}/desktops/${desktopId}`), (d) => d?.lastSeen > 0);
  assert.equal(desktop.name, "walk-host");
  assert.equal(desktop.os, "linux");
  assert.equal(desktop.version, kFakeHostVersion);
  await page.click("#settings-btn");
  await page.locator("#settings-desktop-id", { hasText: `${desktopId.slice(0, 8)}...` }).waitFor();
  assert.equal(await page.inputValue("#settings-desktop-name"), "walk-host");
  await page.fill("#settings-desktop-name", "  Build box  ");
  await eventually(() => owner.read(`users/{uid}/desktops/${desktopId}`), (d) => d?.name === "Build box");
  await page.click("#settings-close");
});

test("the phone lists the desktop online and gets usage and an update answer from it", async () => {
  await phone.click("#desktops-link");
  const row = phone.locator(`[data-desktop="${desktopId}"]`);
  await row.locator(".badge.online").waitFor({ timeout: 30000 });
  await row.getByText("Build box").waitFor();
  await row.click();
  await phone.locator("#desktop-online .badge.online").waitFor();

  await phone.click("#usage-button");
  await phone.locator('#usage-answer [data-window="five_hour"]', { hasText: "5 hours: 42%" }).waitFor({ timeout: 20000 });
  await phone.locator('#usage-answer [data-window="seven_day"]', { hasText: "7 days: 7%" }).waitFor();
  const request = await eventually(() => owner.read("users/{uid}/settings/usageRequest"), (d) => d?.requested === false);
  assert.equal(request.desktopId, desktopId);
  const usageCalls = await page.evaluate(() => window.__vexloHostCalls.filter((c) => c.name === "get_usage").length);
  await screenshot(phone, "presence-phone-usage");

  await phone.click("#update-button");
  await phone.locator("#update-status", { hasText: "Already up to date" }).waitFor({ timeout: 20000 });
  const status = await owner.read(`users/{uid}/desktops/${desktopId}/state/updateStatus`);
  assert.equal(status.phase, "no_update");
  assert.equal(status.error, null);
  assert.equal("version" in status, false);
  await eventually(() => owner.read(`users/{uid}/desktops/${desktopId}/state/updateRequest`), (d) => d?.requested === false);
  const again = await page.evaluate(() => window.__vexloHostCalls.filter((c) => c.name === "get_usage").length);
  assert.equal(again, usageCalls, "the usage request was answered once");
});

test("pairing from the phone, a wrong code first; the desktop lists the phone and removes it", async () => {
  await phone.fill("#pair-device-name", "Test phone");
  await phone.click("#pair-start");
  await phone.locator("#pair-status", { hasText: "Enter the code shown on your desktop." }).waitFor({ timeout: 20000 });
  const dialog = page.locator("#dialog-overlay.open");
  await dialog.waitFor();
  assert.equal(await page.textContent("#dialog-title"), "Mobile Device Pairing");
  await dialog.getByText('Device "Test phone" is requesting to pair.').waitFor();
  const code = await page.textContent("#dialog-body .pairing-code");
  assert.match(code, /^\d{6}$/);
  // The dialog says what to do with the code, and refusing is one press away.
  await dialog.getByText('Type these six digits on "Test phone"', { exact: false }).waitFor();
  assert.equal(await page.locator("#dialog-actions .pairing-deny").isVisible(), true);
  await checkScreen(page, "presence-pairing-dialog");

  await phone.fill("#pair-code", String((Number(code) + 1) % 1_000_000).padStart(6, "0"));
  await phone.click("#pair-send");
  await phone.locator("#pair-status", { hasText: "Wrong code. Try again." }).waitFor({ timeout: 20000 });
  await phone.fill("#pair-code", code);
  await phone.click("#pair-send");
  await phone.locator("#pair-status", { hasText: "Paired." }).waitFor({ timeout: 20000 });
  await screenshot(phone, "presence-phone-paired");
  assert.equal(await page.locator("#dialog-overlay.open").count(), 0, "the pairing dialog closed");
  assert.equal(consoleLines.some((l) => l.includes(code)), false, "the code is never logged");
  assert.ok(consoleLines.includes("[Pairing] Code mismatch (attempt 1/5)"));

  await page.click("#settings-btn");
  const device = page.locator(".trusted-device", { hasText: "Test phone" });
  await device.waitFor();
  assert.match(await device.locator(".trusted-device-detail").textContent(), /^web — /);
  await screenshot(page, "presence-trusted-device");
  await device.locator(".trusted-device-remove").click();
  await page.locator("#dialog-body", { hasText: 'Remove device "Test phone"? It will need to pair again.' }).waitFor();
  await page.click("#dialog-actions .settings-btn-primary");
  await page.locator(".trusted-devices-empty", { hasText: "No trusted devices" }).waitFor();
  await page.click("#settings-close");
  await phone.click(".top-bar .back");
  assert.deepEqual(phone.problems, []);
});

test("pairing in Korean: Deny closes the dialog, the phone hears it was refused, and the code no longer pairs", async () => {
  const ko = await loadTable("ko");
  await page.click("#settings-btn");
  await page.selectOption("#settings-language", "ko");
  await page.click("#settings-close");
  await phone.evaluate((id) => (location.hash = `#/d/${encodeURIComponent(id)}`), desktopId);
  await phone.fill("#pair-device-name", "Deny phone");
  await phone.click("#pair-start");
  const dialog = page.locator("#dialog-overlay.open");
  await dialog.locator("#dialog-title", { hasText: ko.pairing_dialog_title }).waitFor({ timeout: 20000 });
  await dialog.locator(".pairing-deny", { hasText: ko.pairing_deny }).waitFor();
  await checkScreen(page, "presence-pairing-dialog-ko");
  const codeEl = page.locator("#dialog-body .pairing-code");
  const code = await codeEl.textContent();
  const requestId = await codeEl.getAttribute("data-request");
  const pairCalls = () => page.evaluate(() => window.__vexloHostCalls.filter((c) => c.name === "pair_device").length);
  const pairedBefore = await pairCalls();

  await page.click("#dialog-actions .pairing-deny");
  assert.equal(await page.locator("#dialog-overlay.open").count(), 0, "Deny closes the dialog");
  await phone.locator("#pair-status", { hasText: "refused" }).waitFor({ timeout: 20000 });
  const request = `users/{uid}/pairingRequests/${requestId}`;
  const refused = await eventually(() => owner.read(request), (d) => d?.refusedReason === "denied");
  assert.equal(refused.codeReady, false);

  // The right code typed after all, as the phone would send it: the desktop no longer knows it.
  assert.ok((await owner.merge(request, { enteredCode: code, status: "submitted", publicKey: refused.publicKey })).ok);
  const answered = await eventually(() => owner.read(request), (d) => d?.status === "failed" && d?.enteredCode === null, 20000, "the code is refused");
  assert.notEqual(answered.status, "verified");
  assert.equal(await owner.read(`users/{uid}/trustedDevices/${requestId}`), null, "no trusted device");
  assert.equal(await pairCalls(), pairedBefore, "the host paired nothing");
  assert.equal(await page.locator("#dialog-overlay.open").count(), 0, "no new code was shown");

  await page.click("#settings-btn");
  await page.selectOption("#settings-language", "");
  await page.click("#settings-close");
  await phone.click(".top-bar .back");
  assert.deepEqual(phone.problems, []);
});

test("another account can write none of this user's request documents", async () => {
  const other = await createAccount(`http://127.0.0.1:${cloudPort}`, `intruder.${Date.now()}@example.com`, "intrude123");
  const targets = [
    `users/${owner.uid}/settings/usageRequest`,
    `users/${owner.uid}/desktops/${desktopId}/state/updateRequest`,
    `users/${owner.uid}/pairingRequests/intruder`,
  ];
  for (const target of targets) {
    const before = await owner.read(target);
    const answer = await other.set(target, { requested: true, status: "pending" }, ["requestedAt"]);
    assert.equal(answer.ok, false, `${target} refused`);
    assert.equal(answer.status, 403, target);
    assert.deepEqual(await owner.read(target), before, `${target} unchanged`);
  }
});

test("a 30 s cut of the cloud: offline badge, then back online with one re-subscription", async () => {
  // A project of this desktop, so there is a message listener to lose and get back.
  const projectId = `cut-${Date.now()}`;
  const made = await owner.set(
    `projects/${projectId}`,
    { userId: owner.uid, name: "Cut project", path: "/tmp/vexlo-cut-project", desktopId, claudemdSetupDone: true },
    ["createdAt"],
  );
  assert.ok(made.ok, JSON.stringify(made.body));
  // The line sits in the collapsed activity log: present, not shown until the log is opened.
  await page.locator(".activity-log .system-log", { hasText: "Watching: Cut project" }).first().waitFor({ state: "attached", timeout: 20000 });

  await stopCloud();
  const stoppedAt = Date.now();
  // The presence write is the network check: a cut shows once a write has gone a whole 10 s beat
  // unanswered, so within two beats of the stop.
  await page.locator("#firebase-text", { hasText: /^Disconnected$/ }).waitFor({ timeout: 30000 });
  assert.ok(consoleLines.includes("[heartbeat] went offline"));
  await screenshot(page, "presence-offline");

  // A prompt typed on the desktop runs while the cloud is away and answers in the window.
  await page.evaluate(() => {
    window.__vexloFakeCommands = {
      ...window.__vexloFakeCommands,
      async run_claude(args, send) {
        const text = `Answer to: ${args.prompt}`;
        send(args.onEvent, { type: "text", content: text });
        send(args.onEvent, { type: "result", text, cost_usd: 0, turns: 1, is_error: false });
        return { ok: text };
      },
    };
  });
  await page.locator(`.tab[data-id="${projectId}"]`).click();
  await page.fill("#prompt-input", "typed while the cloud is away");
  await page.press("#prompt-input", "Enter");
  await page.locator(".msg-assistant", { hasText: "Answer to: typed while the cloud is away" }).waitFor({ timeout: 20000 });
  // The run is over in the window although its documents still wait for the cloud.
  await page.locator("#send-btn:not(.stop-mode)").waitFor({ timeout: 20000 });
  await screenshot(page, "presence-offline-answer");
  await new Promise((r) => setTimeout(r, Math.max(0, kOutageMs - (Date.now() - stoppedAt))));

  cloudProcess = await startCloud(server.origin);
  await page.locator("#firebase-text", { hasText: /^Connected$/ }).waitFor({ timeout: 20000 });
  const resubscribed = consoleLines.filter((l) => l === "[heartbeat] back online — resubscribing all listeners");
  assert.equal(resubscribed.length, 1);

  // The listeners live again: a usage request after the cut is answered (the fake host has no usage).
  const before = Date.now();
  assert.ok((await owner.set("users/{uid}/settings/usageRequest", { requested: true }, ["requestedAt"])).ok);
  const data = await eventually(() => owner.read("users/{uid}/settings/usageData"), (d) => d?.updatedAt >= before - 1000, 20000);
  assert.equal(data.error, null);
  await eventually(() => owner.read("users/{uid}/settings/usageRequest"), (d) => d?.requested === false);
  const desktop = await eventually(() => owner.read(`users/{uid}/desktops/${desktopId}`), (d) => d?.lastSeen >= before - 1000, 20000);
  assert.equal(desktop.isFocused, true);

  // What the run wrote while the cloud was away arrives once: the prompt, the answer, and the status
  // document created and removed again.
  const typed = "typed while the cloud is away";
  const cutMessages = await eventually(
    () => listMessages(projectId),
    (list) => list.some((m) => m.role === "assistant" && m.text === `Answer to: ${typed}`) && !list.some((m) => m.role === "status"),
    20000,
  );
  assert.equal(cutMessages.filter((m) => m.role === "user" && m.text === typed).length, 1, JSON.stringify(cutMessages));
  assert.equal(cutMessages.filter((m) => m.role === "assistant").length, 1, JSON.stringify(cutMessages));
  assert.equal(cutMessages.filter((m) => m.role === "error").length, 0, JSON.stringify(cutMessages));

  // A message from the phone after the cut reaches the fresh listener and runs.
  const sent = await owner.set(`projects/${projectId}/messages/after-cut`, { role: "user", type: "text", text: "after the cut" }, ["time"]);
  assert.ok(sent.ok, JSON.stringify(sent.body));
  const runPrompts = () =>
    page.evaluate(() => window.__vexloHostCalls.filter((c) => c.name === "run_claude").map((c) => c.args.prompt));
  const prompts = await eventually(runPrompts, (list) => list.some((p) => p.includes("after the cut")), 20000).catch(async (err) => {
    console.log(consoleLines.slice(-40).join("\n"));
    await screenshot(page, "presence-after-cut-failed");
    throw err;
  });
  assert.equal(prompts.filter((p) => p.includes("after the cut")).length, 1, JSON.stringify(prompts));
  assert.equal(prompts.filter((p) => p === typed).length, 1, JSON.stringify(prompts));
  // The run ended: the project is idle again and its session did not fail.
  await eventually(() => owner.read(`projects/${projectId}`), (p) => p?.processing === false, 20000);
  await screenshot(page, "presence-back-online");
});

test("once the desktop page is gone, the phone marks the desktop offline", async () => {
  const row = phone.locator(`[data-desktop="${desktopId}"]`);
  await row.locator(".badge.online").waitFor({ timeout: 20000 });
  await page.close();
  await row.locator(".badge.offline").waitFor({ timeout: 60000 });
  await screenshot(phone, "presence-phone-offline");
});
