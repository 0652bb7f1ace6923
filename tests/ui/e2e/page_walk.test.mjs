// The page in Chromium against a real local cloud, with a fake host bridge: a new user's walk from
// sign-up to the dashboard and back, and the page-wide behaviours that need a browser.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import {
  freePort,
  kApiKey,
  kProjectId,
  launchChromium,
  loadTable,
  screenshot,
  startLocalCloud,
  startPageServer,
} from "./harness.mjs";

const cloudBinary = process.env.VEXLO_CLOUD_BIN;
const email = `new.user.${Date.now()}@example.com`;
const password = "goodpass123";

let cloud;
let server;
let browser;
let page;
const consoleLines = [];

before(async () => {
  assert.ok(cloudBinary, "VEXLO_CLOUD_BIN names the local cloud executable");
  const cloudPort = await freePort();
  server = await startPageServer({
    cloudOrigin: `http://127.0.0.1:${cloudPort}`,
    fakeHost: { cloud: { mode: "emulator", host: "127.0.0.1", port: cloudPort, projectId: kProjectId, apiKey: kApiKey } },
  });
  cloud = await startLocalCloud({ binary: cloudBinary, port: cloudPort, allowOrigin: server.origin });
  browser = await launchChromium();
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 }, locale: "en-US" });
  page = await context.newPage();
  page.on("console", (msg) => consoleLines.push(`${msg.type()}: ${msg.text()}`));
  page.on("pageerror", (err) => consoleLines.push(`pageerror: ${err.message}`));
  await page.goto(server.url);
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await cloud?.stop();
});

const visibleScreen = () =>
  page.evaluate(() => [...document.querySelectorAll(".screen.show")].map((s) => s.id));
const text = (selector) => page.locator(selector).textContent();

async function waitForScreen(id, timeout = 15000) {
  await page.locator(`#${id}.show`).waitFor({ state: "visible", timeout });
}

test("sign-up: hints, mismatch and weak-password messages, then the verification screen", async () => {
  await waitForScreen("login-section");
  assert.deepEqual(await visibleScreen(), ["login-section"]);
  await screenshot(page, "01-login");

  await page.click("#login-toggle-link");
  assert.equal(await text("#login-btn"), "Sign Up");
  assert.equal(await page.locator("#forgot-password-link").isVisible(), false);
  await page.fill("#login-email", `  ${email}  `);
  await page.fill("#login-password", "12345678");
  const met = () => page.evaluate(() => ["length", "letters", "numbers"].map((h) => document.getElementById(`pw-hint-${h}`).classList.contains("met")));
  assert.deepEqual(await met(), [true, false, true]);

  await page.fill("#login-confirm-password", "12345679");
  await page.click("#login-btn");
  assert.equal(await text("#login-error"), "Passwords do not match");

  await page.fill("#login-confirm-password", "12345678");
  await page.press("#login-confirm-password", "Enter");
  assert.equal(await text("#login-error"), "Password does not meet requirements");
  await screenshot(page, "02-signup-weak-password");

  // Back to sign-in and again: the confirmation is emptied, the hints show the password still typed.
  await page.click("#login-toggle-link");
  assert.equal(await page.locator("#password-strength").isVisible(), false);
  await page.click("#login-toggle-link");
  assert.equal(await page.inputValue("#login-confirm-password"), "");
  await page.fill("#login-password", password);
  assert.deepEqual(await met(), [true, true, true]);
  await page.press("#login-password", "Enter");
  assert.ok(await page.evaluate(() => document.activeElement?.id === "login-confirm-password"));
  await page.fill("#login-confirm-password", password);
  await page.press("#login-confirm-password", "Enter");

  await waitForScreen("verify-section");
  assert.equal(await text("#verify-email"), email, "the address was trimmed");
  assert.equal(await page.evaluate(() => localStorage.getItem("vexlo_email")), email);
  await screenshot(page, "03-verify");
});

test("verification: not yet, resend with cooldown, then the code verifies and the dashboard shows", async () => {
  await page.click("#verify-check-btn");
  await page.locator("#verify-status", { hasText: "Email not verified yet. Please check your inbox." }).waitFor();

  await page.click("#verify-resend-btn");
  await page.locator("#verify-status", { hasText: "Verification email sent!" }).waitFor();
  assert.equal(await page.locator("#verify-resend-btn").isDisabled(), true);
  await page.locator("#verify-resend-btn", { hasText: /Resend verification email \(5\ds\)/ }).waitFor();
  const verifyCodes = (await cloud.oobCodes()).filter((c) => c.email === email && c.requestType === "VERIFY_EMAIL");
  assert.equal(verifyCodes.length, 2, "one code at sign-up, one from the resend");

  const res = await fetch(verifyCodes.at(-1).oobLink);
  assert.ok(res.ok, `applying the code: HTTP ${res.status}`);
  await page.click("#verify-check-btn");
  await waitForScreen("dashboard-section");
  assert.equal(await text("#firebase-text"), "Connected");
  assert.equal(await text("#listener-text"), "Idle");
  assert.equal(await text("#settings-email"), email);
  const desktopId = await page.evaluate(() => localStorage.getItem("vexlo_desktop_id"));
  assert.match(desktopId ?? "", /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  const calls = await page.evaluate(() => window.__vexloHostCalls.map((c) => c.name));
  for (const name of ["app_config", "check_claude", "check_claude_auth", "get_or_create_desktop_id", "ensure_claude_settings"]) {
    assert.ok(calls.includes(name), `${name} was called`);
  }
  await screenshot(page, "04-dashboard");
});

test("Korean rewrites the keyed texts, is saved to the cloud and comes back after a reload", async () => {
  const ko = await loadTable("ko");
  await page.click("#settings-btn");
  await page.locator("#settings-panel.open").waitFor();
  await page.selectOption("#settings-language", "ko");
  assert.equal(await page.evaluate(() => document.documentElement.lang), "ko");
  assert.equal(await text("#firebase-text"), ko.toolbar_connected);
  assert.equal(await text("#settings-logout"), ko.settings_logout);
  assert.equal(await page.getAttribute("#settings-btn", "title"), ko.settings_title);
  assert.equal(await page.getAttribute("#login-email", "placeholder"), ko.login_email_placeholder);
  await screenshot(page, "05-settings-korean");

  await page.waitForTimeout(900); // the save waits 500 ms after the last change
  await page.reload();
  await waitForScreen("dashboard-section");
  await page.locator("#settings-logout", { hasText: ko.settings_logout }).waitFor();
  assert.equal(await page.inputValue("#settings-language"), "ko");

  await page.click("#settings-btn");
  await page.selectOption("#settings-language", "");
  assert.equal(await page.evaluate(() => document.documentElement.lang), "en", "System Default detects again");
  await page.waitForTimeout(900);
});

test("http links open in the system browser and never navigate the page", async () => {
  const before = page.url();
  await page.evaluate(() => {
    const box = document.getElementById("settings-email");
    for (const [id, href] of [["ext", "https://example.com/docs?a=1"], ["anchor", "#nowhere"]]) {
      const a = document.createElement("a");
      a.id = `test-link-${id}`;
      a.href = href;
      a.textContent = id;
      box.appendChild(a);
    }
  });
  await page.click("#test-link-ext");
  await page.click("#test-link-anchor");
  const opened = await page.evaluate(() => window.__vexloHostCalls.filter((c) => c.name === "shell_open").map((c) => c.args.path));
  assert.deepEqual(opened, ["https://example.com/docs?a=1"]);
  assert.equal(page.url().split("#")[0], before.split("#")[0]);
});

test("sign out from settings returns to the login screen and forgets the address", async () => {
  await page.click("#settings-logout");
  await waitForScreen("login-section");
  assert.equal(await page.locator("#settings-panel.open").count(), 0);
  assert.equal(await page.evaluate(() => localStorage.getItem("vexlo_email")), null);
  assert.equal(await text("#firebase-text"), "Disconnected");
  await screenshot(page, "06-signed-out");
});

test("reset-password dialog opens with the typed address and sends a reset code", async () => {
  await page.fill("#login-email", email);
  await page.click("#forgot-password-link");
  await page.locator("#dialog-overlay.open").waitFor();
  assert.equal(await text("#dialog-title"), "Reset Password");
  assert.equal(await page.inputValue("#dialog-body input"), email);
  await screenshot(page, "07-reset-dialog");
  await page.click("#dialog-actions .settings-btn-primary");
  await page.locator("#dialog-body .dialog-message", { hasText: `Password reset email sent to ${email}. Check your inbox.` }).waitFor();
  await page.click("#dialog-actions .settings-btn-primary");
  await page.locator("#dialog-overlay.open").waitFor({ state: "detached" }).catch(() => undefined);
  assert.equal(await page.locator("#dialog-overlay.open").count(), 0);
  const resets = (await cloud.oobCodes()).filter((c) => c.email === email && c.requestType === "PASSWORD_RESET");
  assert.equal(resets.length, 1);
});

test("sign in again; a corrupted stored sign-in entry is removed at load", async () => {
  await page.fill("#login-email", email);
  await page.fill("#login-password", password);
  await page.press("#login-password", "Enter");
  await waitForScreen("dashboard-section");

  await page.evaluate(() => localStorage.setItem("firebase:authUser:broken:[DEFAULT]", "{not json"));
  await page.reload();
  await waitForScreen("dashboard-section"); // the real session lives in IndexedDB and survives
  assert.equal(await page.evaluate(() => localStorage.getItem("firebase:authUser:broken:[DEFAULT]")), null);
  assert.ok(consoleLines.some((l) => l.includes("Removing corrupted auth data:") && l.includes("firebase:authUser:broken")));
  assert.deepEqual(consoleLines.filter((l) => l.startsWith("pageerror")), []);
});
