// A new user whose system keyring never answers, with the real program on Xvfb and a session bus of
// its own (run under dbus-run-session): a stand-in Secret Service owns the keyring's name and drops
// every call. Saving an API key must not freeze the window: the page says what it waits for, keeps
// answering, and when the keyring's time limit has passed offers the program's own key file, which the
// next run reads without asking the keyring again.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startXvfb } from "../../../bench/idle/x_display.mjs";
import { appEnvironment, launchApp, makeAppDirs } from "../../support/app_launcher.mjs";
import { installSubstituteClaude } from "../../support/claude_home.mjs";
import { assertUiThreadNeverBlocked, longestUiGap } from "../../support/ui_watchdog.mjs";
import { waitForScreen } from "./account_steps.mjs";
import { loadTable, screenshot } from "./harness.mjs";

const appBinary = process.env.VEXLO_APP_BIN;
const fakeClaude = process.env.VEXLO_FAKE_CLAUDE_BIN;
const silentService = process.env.VEXLO_SILENT_SECRET_SERVICE_BIN;
const kKey = "sk-ant-api03-keyring-walk";
// The keyring's time limit in this test build (a minute in the product): long enough for the checks
// made while the call hangs, short enough not to idle the walk.
const kKeyringLimitMs = 8000;

let xvfb;
let service;
let dirs;
let app;
let t;

async function startSilentService() {
  const child = spawn(silentService, [], { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((resolve, reject) => {
    child.stdout.on("data", (d) => (String(d).includes("ready") ? resolve() : undefined));
    child.once("exit", (code) => reject(new Error(`the stand-in Secret Service ended (${code})`)));
  });
  return child;
}

before(async () => {
  assert.ok(appBinary && fakeClaude && silentService, "VEXLO_APP_BIN, VEXLO_FAKE_CLAUDE_BIN and VEXLO_SILENT_SECRET_SERVICE_BIN");
  assert.ok(process.env.DBUS_SESSION_BUS_ADDRESS, "runs on a session bus of its own (dbus-run-session)");
  delete process.env.ANTHROPIC_API_KEY;
  t = await loadTable("en");
  xvfb = await startXvfb();
  service = await startSilentService();
  dirs = makeAppDirs("vexlo-keyring-walk-");
  // Claude Code is installed but not signed in, so the sign-in asks for Claude Code's login or a key.
  installSubstituteClaude(dirs.home, fakeClaude);
  fs.rmSync(path.join(dirs.home, ".claude", ".credentials.json"));
  const env = { LANG: "en_US.UTF-8", LANGUAGE: "en", VEXLO_TEST_KEYRING_TIME_LIMIT_MS: String(kKeyringLimitMs) };
  app = await launchApp({ executable: appBinary, dirs, display: xvfb.display, env });
});

after(async () => {
  await app?.stop();
  service?.kill("SIGKILL");
  xvfb?.stop();
  dirs?.remove();
});

async function signUp(page) {
  await waitForScreen(page, "login-section", 30000);
  await page.evaluate(() => localStorage.setItem("vexlo_onboarding_done", "true"));
  await page.click("#login-toggle-link");
  await page.fill("#login-email", `keyring.${Date.now()}@example.com`);
  await page.fill("#login-password", "keyr1ngwalk");
  await page.fill("#login-confirm-password", "keyr1ngwalk");
  await page.press("#login-confirm-password", "Enter");
}

/** How long DevTools takes to evaluate a trivial script in the page: the page and its UI thread answer. */
async function answerTimeMs(page) {
  const started = Date.now();
  assert.equal(await page.evaluate(() => 1 + 1), 2);
  return Date.now() - started;
}

// Where in the walk the program's output stood at each step, so a watchdog line can be placed.
const steps = [];
const step = (name) => steps.push({ name, at: app.output().length });
function stepOf(offset) {
  return steps.filter((s) => s.at <= offset).pop()?.name ?? "start-up";
}

test("a keyring that never answers: the page waits visibly, stays usable and offers the key file", async () => {
  const { page } = app;
  step("sign-up");
  await signUp(page);
  await waitForScreen(page, "claude-auth-section", 60000);
  step("Claude sign-in screen");

  await page.fill("#claude-auth-api-input", kKey);
  step("save");
  const saved = Date.now();
  await page.click("#claude-auth-api-btn");
  await page.locator("#claude-auth-status.setup-info", { hasText: t.claude_auth_keyring_waiting }).waitFor({ timeout: 1000 });
  assert.ok(Date.now() - saved < 1000, "the waiting line shows within a second");
  await screenshot(page, "keyring-01-waiting");

  step("waiting");
  // While the keyring call hangs: DevTools answers, and the other way in stays usable.
  for (let i = 0; i < 5; i++) assert.ok((await answerTimeMs(page)) < 1000, "the page answers while the keyring waits");
  assert.equal(await page.locator("#claude-auth-subscription").isEnabled(), true);
  assert.equal(await page.locator("#claude-auth-key-file-btn").isVisible(), false, "no fallback before the limit");

  await page.locator("#claude-auth-key-file-btn").waitFor({ state: "visible", timeout: 120000 });
  assert.ok(Date.now() - saved >= kKeyringLimitMs, "the key file is offered only once the keyring's limit has passed");
  await page.locator("#claude-auth-status.setup-error", { hasText: t.claude_auth_keyring_failed }).waitFor();
  assert.doesNotMatch(await page.locator("#claude-auth-section").innerText(), new RegExp(t.claude_auth_failed));
  assert.match(await page.locator("#claude-auth-key-file-reason").textContent(), /^write api key: /);
  assert.equal(await page.inputValue("#claude-auth-api-input"), kKey, "the typed key is not lost");
  await screenshot(page, "keyring-02-key-file-offered");

  step("key file chosen");
  await page.click("#claude-auth-key-file-btn");
  await page.locator("#claude-auth-status.setup-success", { hasText: t.claude_auth_api_saved }).waitFor();
  const keyFile = path.join(dirs.data, "com.vexlo.desktop", "api-key");
  assert.equal(fs.readFileSync(keyFile, "utf8"), kKey);
  assert.equal(fs.statSync(keyFile).mode & 0o777, 0o600);
  // After the reload the stored key stands in for Claude Code's own sign-in.
  step("reload");
  await waitForScreen(page, "dashboard-section", 60000);
  step("dashboard");
  await screenshot(page, "keyring-03-dashboard");

  const output = app.output();
  const { gapMs, waitMs } = longestUiGap(output);
  const during = (line) => stepOf(output.lastIndexOf(line));
  console.log(
    `longest UI-thread gap: ${gapMs ?? "<120"} ms (${during("Longest UI-thread gap")}), ` +
      `wait: ${waitMs ?? "<20"} ms (${during("Longest UI-thread wait")})`,
  );
  assertUiThreadNeverBlocked(app.output());
});

test("the next run reads the key from the key file without asking the keyring", async () => {
  await app.stop();
  app = null;
  const env = appEnvironment(dirs, { display: xvfb.display });
  const started = Date.now();
  const answer = execFileSync(appBinary, ["invoke", "get_api_key"], { env, timeout: 30000 }).toString().trim();
  assert.equal(answer, JSON.stringify({ ok: kKey }));
  assert.ok(Date.now() - started < 20000, "the silent keyring was not asked");
});
