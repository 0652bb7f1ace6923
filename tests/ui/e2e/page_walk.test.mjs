// The page in Chromium against a real local cloud, with a fake host bridge: a new user's walk from
// sign-up to the dashboard and back, and the page-wide behaviours that need a browser.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import {
  resetPassword,
  signOutFromSettings,
  signUpNewUser,
  switchToKorean,
  text,
  verifyAndReachDashboard,
  waitForScreen,
} from "./account_steps.mjs";
import { checkScreen } from "./a11y.mjs";
import { importPageModule } from "../../support/page_module.mjs";
import { eventually, hostCalls as recordedCalls, launchChromium, loadTable, restClient, screenshot, startCloudAndPage } from "./harness.mjs";

const cloudBinary = process.env.VEXLO_CLOUD_BIN;
const user = { email: `new.user.${Date.now()}@example.com`, password: "goodpass123", shots: "page", check: checkScreen };

let cloud;
let server;
let browser;
let page;
const consoleLines = [];
const hostCalls = (name) => recordedCalls(page, name);

before(async () => {
  ({ cloud, server } = await startCloudAndPage({ cloudBinary }));
  user.oobCodes = () => cloud.oobCodes();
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

test("a new user signs up, verifies through the cloud's code and reaches the dashboard", async () => {
  await signUpNewUser(page, user);
  await verifyAndReachDashboard(page, user);
  const calls = await page.evaluate(() => window.__vexloHostCalls.map((c) => c.name));
  for (const name of ["app_config", "check_claude", "check_claude_auth", "get_or_create_desktop_id", "ensure_claude_settings"]) {
    assert.ok(calls.includes(name), `${name} was called`);
  }
  const [{ fallbackId }] = await hostCalls("get_or_create_desktop_id");
  assert.equal(await page.evaluate(() => localStorage.getItem("vexlo_desktop_id")), fallbackId);
});

const kSettingsDoc = "users/{uid}/settings/desktop";
const group = (fields, name) => fields?.[name]?.mapValue?.fields ?? {};

test("the language is saved to the cloud and comes back after a reload", async () => {
  const ko = await switchToKorean(page, user);
  const other = await restClient(cloud.origin, user);
  const stored = await eventually(
    () => other.read(kSettingsDoc),
    (f) => group(f, "ui").language?.stringValue === "ko",
  );
  // The whole object is written, with the time of the write.
  assert.equal(group(stored, "ui").fontSize?.stringValue, "medium");
  assert.equal(group(stored, "claude").quickToggle?.arrayValue?.values?.length, 3);
  assert.equal(group(stored, "notification").workComplete?.booleanValue, true);
  assert.ok(stored.updatedAt?.timestampValue, "updatedAt is a server time");
  await page.reload();
  await waitForScreen(page, "dashboard-section");
  await page.locator("#settings-logout", { hasText: ko.settings_logout }).waitFor();
  assert.equal(await page.inputValue("#settings-language"), "ko");
});

test("a model chosen on another client is adopted, so the next save keeps it", async () => {
  const other = await restClient(cloud.origin, user);
  assert.notEqual(await page.inputValue("#settings-model"), "claude-opus-4-6");
  await other.update(kSettingsDoc, { claude: { mapValue: { fields: { model: { stringValue: "claude-opus-4-6" } } } } }, [
    "claude.model",
  ]);
  // The listener's snapshot has reached the page once the settings panel's model list shows the model.
  await eventually(
    () => page.inputValue("#settings-model"),
    (model) => model === "claude-opus-4-6",
  );
  await page.click("#settings-btn");
  await page.selectOption("#settings-font-size", "large");
  assert.ok(await page.evaluate(() => document.body.classList.contains("font-large")));
  const stored = await eventually(
    () => other.read(kSettingsDoc),
    (f) => group(f, "ui").fontSize?.stringValue === "large",
  );
  assert.equal(group(stored, "claude").model?.stringValue, "claude-opus-4-6");
  await page.selectOption("#settings-font-size", "medium");
  await page.click("#settings-close");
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
  if ((await page.locator("#settings-panel.open").count()) === 0) await page.click("#settings-btn");
  await page.click("#test-link-ext");
  await page.click("#test-link-anchor");
  assert.deepEqual(await hostCalls("shell_open"), [{ path: "https://example.com/docs?a=1" }]);
  assert.equal(page.url().split("#")[0], before.split("#")[0]);
});

test("an update is offered after load, a refused download can be retried, progress shows, restart finishes", async () => {
  // The host's updater answers from this script on every load of the page.
  await page.context().addInitScript(() => {
    window.__vexloFakeCommands = {
      updater_check: () => ({ ok: { rid: 7, version: "1.0.108", currentVersion: "1.0.107", installKind: "archive" } }),
      updater_download_and_install: async (args, send) => {
        if (!window.__downloadWorks) return { error: "Update refused: the signature does not match the downloaded file" };
        send(args.onEvent, { event: "Started", data: { contentLength: 1000 } });
        send(args.onEvent, { event: "Progress", data: { chunkLength: 400 } });
        await new Promise((resolve) => (window.__finishDownload = resolve));
        send(args.onEvent, { event: "Progress", data: { chunkLength: 600 } });
        send(args.onEvent, { event: "Finished" });
        return { ok: null };
      },
      process_restart: () => ({ ok: null }),
    };
  });
  await page.reload();
  await waitForScreen(page, "dashboard-section");
  await page.locator("#update-banner:not(.hidden)").waitFor(); // the silent check 3 s after load
  // In the language an earlier step chose.
  const t = await loadTable(await page.evaluate(() => document.documentElement.lang));
  // The value's particle as the page picks it (Korean: after the version's last digit as it is read).
  const { withParticle } = await importPageModule("logic/koreanParticles.ts");
  const [head, tail] = t.update_available.split("{version}");
  const filled = withParticle("1.0.108", tail);
  assert.equal(await text(page, "#update-banner-text"), head + filled.value + filled.rest);
  const action = page.locator("#update-banner-action");
  assert.equal(await action.textContent(), t.update_now);

  await action.click();
  await page.locator("#update-banner-action", { hasText: t.update_error }).waitFor();
  assert.equal(await action.isEnabled(), true, "a failed download can be retried");

  await page.evaluate(() => (window.__downloadWorks = true));
  await action.click();
  await page.locator("#update-banner-action", { hasText: `${t.update_downloading} 40%` }).waitFor();
  assert.equal(await action.isEnabled(), false);
  assert.equal(await page.evaluate(() => document.getElementById("update-progress-bar").style.width), "40%");
  await screenshot(page, "update-downloading");
  await page.evaluate(() => window.__finishDownload());
  await page.locator("#update-banner-action:enabled", { hasText: t.update_restart }).waitFor();
  assert.equal(await page.evaluate(() => document.getElementById("update-progress-bar").style.width), "100%");
  await action.click();
  await eventually(() => hostCalls("process_restart"), (calls) => calls.length === 1);
  assert.deepEqual(
    (await hostCalls("updater_download_and_install")).map((a) => a.rid),
    [7, 7],
  );

  await page.click("#update-banner-dismiss");
  assert.equal(await page.locator("#update-banner.hidden").count(), 1);
  // No conversation shows anything for the automatic checks.
  assert.equal(await page.locator(".system-log").count(), 0);
  await page.context().addInitScript(() => (window.__vexloFakeCommands = {}));
});

test("sign out from Settings, then the reset-password dialog sends a reset code", async () => {
  await signOutFromSettings(page, user);
  await resetPassword(page, user);
});

test("the reset dialog: cancelled or empty sends nothing; a refused address shows the service's message", async () => {
  const resetsBefore = (await cloud.oobCodes()).filter((c) => c.requestType === "PASSWORD_RESET").length;
  const openReset = async (address) => {
    await page.fill("#login-email", address);
    await page.click("#forgot-password-link");
    await page.locator("#dialog-overlay.open").waitFor();
  };
  await openReset("someone@example.com");
  await page.click("#dialog-actions .settings-btn:not(.settings-btn-primary)");
  await openReset("   ");
  await page.click("#dialog-actions .settings-btn-primary");
  assert.equal(await page.locator("#dialog-overlay.open").count(), 0);

  await openReset("not-an-address");
  await page.click("#dialog-actions .settings-btn-primary");
  const message = page.locator("#dialog-body .dialog-message", { hasText: "Failed to send reset email: " });
  await message.waitFor();
  assert.match(await message.textContent(), /auth\/invalid-email/);
  await page.click("#dialog-actions .settings-btn-primary");
  const resetsAfter = (await cloud.oobCodes()).filter((c) => c.requestType === "PASSWORD_RESET").length;
  assert.equal(resetsAfter, resetsBefore);
});

test("sign in again; a corrupted stored sign-in entry is removed at load", async () => {
  await page.fill("#login-email", user.email);
  await page.fill("#login-password", user.password);
  await page.press("#login-password", "Enter");
  await waitForScreen(page, "dashboard-section");

  await page.evaluate(() => localStorage.setItem("firebase:authUser:broken:[DEFAULT]", "{not json"));
  // Every repeating timer the page starts from its first script on.
  await page.context().addInitScript(() => {
    window.__intervals = [];
    const setIntervalOriginal = window.setInterval;
    window.setInterval = (handler, delay, ...args) => {
      window.__intervals.push(delay);
      return setIntervalOriginal(handler, delay, ...args);
    };
  });
  await page.reload();
  await waitForScreen(page, "dashboard-section"); // the real session lives in IndexedDB and survives
  assert.ok(
    await page.evaluate(async () => (await indexedDB.databases()).some((d) => d.name === "firebaseLocalStorageDb")),
  );
  // The SDK's 800 ms cross-tab reads of that store stay off: the page is the only one that writes it.
  assert.ok(!(await page.evaluate(() => window.__intervals)).includes(800));
  assert.equal(await text(page, "#firebase-text"), "Connected");
  assert.equal(await page.evaluate(() => localStorage.getItem("firebase:authUser:broken:[DEFAULT]")), null);
  assert.ok(consoleLines.some((l) => l.includes("Removing corrupted auth data:") && l.includes("firebase:authUser:broken")));
  assert.deepEqual(consoleLines.filter((l) => l.startsWith("pageerror")), []);
});

test("the first dashboard shows its next steps: the folder picker adds a project, the path form stands in without one, pairing says how", async () => {
  await page.locator("#dashboard-empty").waitFor();
  const t = await loadTable("en");
  const ko = await loadTable("ko");
  const language = async (code) => {
    await page.click("#settings-btn");
    await page.selectOption("#settings-language", code);
    await page.click("#settings-close");
  };
  await language("ko");
  await page.locator("#empty-add-project", { hasText: ko.empty_add_project }).waitFor();
  await checkScreen(page, "page-08-dashboard-empty-ko");
  await language("");
  await checkScreen(page, "page-09-dashboard-empty");

  await page.click("#empty-pair-phone");
  const steps = page.locator("#dialog-body .dialog-message");
  await steps.waitFor();
  assert.match(await steps.textContent(), new RegExp(`${cloud.origin}/mobile/[\\s\\S]*${user.email.replaceAll(".", "\\.")}`));
  await page.click("#dialog-actions .settings-btn-primary");
  await eventually(() => hostCalls("shell_open"), (calls) => calls.some((c) => c.path === `${cloud.origin}/mobile/`));

  // A host without a folder picker: the form with its path field instead.
  await page.evaluate(() => (window.__vexloFakeCommands = { dialog_open: () => ({ error: "No folder picker" }) }));
  await page.click("#empty-add-project");
  await page.locator("#dialog-body input").nth(1).waitFor();
  assert.equal(await text(page, "#dialog-title"), t.newProjectTitle);
  await page.click("#dialog-actions .settings-btn:not(.settings-btn-primary)");

  await page.evaluate(() => (window.__vexloFakeCommands = { dialog_open: () => ({ ok: "/home/walk/my-app/" }) }));
  await page.click("#empty-add-project");
  await page.locator("#tab-bar .tab", { hasText: "my-app" }).waitFor();
  assert.equal(await page.locator("#dashboard-empty").isVisible(), false);
  assert.equal(await page.locator("#prompt-input").isVisible(), true);
  await checkScreen(page, "page-10-first-project");
});
