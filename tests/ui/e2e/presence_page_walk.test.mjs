// Desktop presence against a standalone local cloud that goes away: the page (fake host bridge) registers
// its desktop, another account is refused the user's request documents, and a 30 s network cut ends with
// the desktop back online, its listeners re-subscribed once and a request after the cut answered.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { waitForScreen } from "./account_steps.mjs";
import { createAccount } from "./cloud_rest.mjs";
import { eventually, freePort, kApiKey, kProjectId, launchChromium, screenshot, startPageServer } from "./harness.mjs";

const cloudBinary = process.env.VEXLO_CLOUD_BIN;
const kOutageMs = Number(process.env.PRESENCE_OUTAGE_MS ?? 30_000);

let cloudPort;
let dataDir;
let cloudProcess;
let server;
let browser;
let page;
let owner;
let desktopId;
const consoleLines = [];

/** Starts vexlo-cloud on the suite's port and data folder; resolves once it answers. */
async function startCloud(allowOrigin) {
  const child = spawn(
    cloudBinary,
    ["--port", String(cloudPort), "--data", dataDir, "--project", kProjectId, "--auto-verify", "--allow-origin", allowOrigin],
    { stdio: "ignore" },
  );
  const end = Date.now() + 15000;
  while (Date.now() < end) {
    if (child.exitCode !== null) throw new Error(`vexlo-cloud exited with ${child.exitCode}`);
    try {
      await fetch(`http://127.0.0.1:${cloudPort}/`);
      return child;
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  throw new Error("vexlo-cloud did not answer");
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
  server = await startPageServer({
    cloudOrigin: `http://127.0.0.1:${cloudPort}`,
    fakeHost: { cloud: { mode: "emulator", host: "127.0.0.1", port: cloudPort, projectId: kProjectId, apiKey: kApiKey } },
  });
  cloudProcess = await startCloud(server.origin);
  const origin = `http://127.0.0.1:${cloudPort}`;
  owner = await createAccount(origin, `presence.${Date.now()}@example.com`, "presence123");
  browser = await launchChromium();
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 }, locale: "en-US" });
  page = await context.newPage();
  page.on("console", (msg) => consoleLines.push(msg.text()));
  await page.goto(server.url);
  await waitForScreen(page, "login-section");
  await page.fill("#login-email", owner.email);
  await page.fill("#login-password", owner.password);
  await page.click("#login-btn");
  await waitForScreen(page, "dashboard-section");
  desktopId = await page.evaluate(() => localStorage.getItem("vexlo_desktop_id"));
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await stopCloud();
  if (dataDir) await rm(dataDir, { recursive: true, force: true });
});

test("the desktop registers itself and shows its name and id in Settings", async () => {
  const desktop = await eventually(() => owner.read(`users/{uid}/desktops/${desktopId}`), (d) => d?.lastSeen > 0);
  // The fake host knows no system information: the defaults are used.
  assert.equal(desktop.name, "Desktop");
  assert.equal(desktop.os, "unknown");
  assert.equal(desktop.version, "1.0.107");
  await page.click("#settings-btn");
  await page.locator("#settings-desktop-id", { hasText: `${desktopId.slice(0, 8)}...` }).waitFor();
  assert.equal(await page.inputValue("#settings-desktop-name"), "Desktop");
  await page.fill("#settings-desktop-name", "  Build box  ");
  await eventually(() => owner.read(`users/{uid}/desktops/${desktopId}`), (d) => d?.name === "Build box");
  await page.click("#settings-close");
});

test("another account can write none of this user's request documents", async () => {
  const other = await createAccount(`http://127.0.0.1:${cloudPort}`, `intruder.${Date.now()}@example.com`, "intrude123");
  const targets = [
    `users/${owner.uid}/settings/usageRequest`,
    `users/${owner.uid}/desktops/${desktopId}/state/updateRequest`,
    `users/${owner.uid}/pairingRequests/intruder`,
  ];
  for (const target of targets) {
    const answer = await other.set(target, { requested: true, status: "pending" }, ["requestedAt"]);
    assert.equal(answer.ok, false, `${target} refused`);
    assert.equal(answer.status, 403, target);
    assert.equal(await owner.read(target), null, `${target} stays unwritten`);
  }
});

test("a 30 s cut of the cloud: offline badge, then back online with one re-subscription", async () => {
  // A project of this desktop, so there is a message listener to lose and get back.
  const projectId = `cut-${Date.now()}`;
  const made = await owner.set(
    `projects/${projectId}`,
    { userId: owner.uid, name: "Cut project", path: "/tmp/vexlo-cut-project", desktopId },
    ["createdAt"],
  );
  assert.ok(made.ok, JSON.stringify(made.body));
  await page.locator(".system-log", { hasText: "Watching: Cut project" }).first().waitFor({ timeout: 20000 });

  await stopCloud();
  const stoppedAt = Date.now();
  await page.locator("#firebase-text", { hasText: /^Disconnected$/ }).waitFor({ timeout: 20000 });
  assert.ok(consoleLines.includes("[heartbeat] went offline"));
  await screenshot(page, "presence-offline");
  await new Promise((r) => setTimeout(r, Math.max(0, kOutageMs - (Date.now() - stoppedAt))));

  cloudProcess = await startCloud(server.origin);
  await page.locator("#firebase-text", { hasText: /^Connected$/ }).waitFor({ timeout: 20000 });
  const resubscribed = consoleLines.filter((l) => l === "[heartbeat] back online — resubscribing all listeners");
  assert.equal(resubscribed.length, 1);

  // The listeners live again: a usage request after the cut is answered (the fake host has no usage).
  const before = Date.now();
  assert.ok((await owner.set("users/{uid}/settings/usageRequest", { requested: true }, ["requestedAt"])).ok);
  const data = await eventually(() => owner.read("users/{uid}/settings/usageData"), (d) => d?.updatedAt >= before - 1000, 20000);
  assert.equal(data.error, "Unknown command: get_usage");
  await eventually(() => owner.read("users/{uid}/settings/usageRequest"), (d) => d?.requested === false);
  const desktop = await eventually(() => owner.read(`users/{uid}/desktops/${desktopId}`), (d) => d?.lastSeen >= before - 1000, 20000);
  assert.equal(desktop.isFocused, true);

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
  // The run ended: the project is idle again and its session did not fail.
  await eventually(() => owner.read(`projects/${projectId}`), (p) => p?.processing === false, 20000);
  await screenshot(page, "presence-back-online");
});
