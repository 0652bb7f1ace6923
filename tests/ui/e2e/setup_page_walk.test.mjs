// The set-up screens in Chromium against the real local cloud, with a fake host whose Claude Code starts
// out missing: a failed and a successful installation, a refused and a saved API key, the subscription
// login reaching "authenticated" through the poll, and onboarding on Linux (one step) and macOS (three).
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { checkScreen } from "./a11y.mjs";
import { signIn, text, waitForScreen } from "./account_steps.mjs";
import { createAccount } from "./cloud_rest.mjs";
import {
  eventually,
  hostCalls as recordedCalls,
  launchChromium,
  loadTable,
  patchHostState,
  screenshot,
  startCloudAndPage,
} from "./harness.mjs";

const cloudBinary = process.env.VEXLO_CLOUD_BIN;

let cloud;
let server;
let browser;
let page;
let t;
let user;
const pageErrors = [];

// The host's set-up commands, answering from a state kept in sessionStorage so it survives the reloads
// that end each screen. The walk changes the state with `setHost`.
function fakeSetupHost() {
  const kState = "__fakeSetupHost";
  const read = () => JSON.parse(sessionStorage.getItem(kState) || "{}");
  const write = (s) => sessionStorage.setItem(kState, JSON.stringify(s));
  const ok = (value) => ({ ok: value ?? null });
  window.__vexloFakeCommands = {
    check_claude: () => ok({ installed: read().installed === true, path: null }),
    install_claude: async (args, send) => {
      const s = read();
      for (const message of s.installLog ?? ["Downloading Node.js..."]) send(args.onEvent, { type: "progress", message });
      if (!s.installWorks) return { error: s.installError ?? "Installation failed: npm exited with status 1" };
      send(args.onEvent, { type: "progress", message: "Installing @anthropic-ai/claude-code..." });
      write({ ...s, installed: true });
      send(args.onEvent, { type: "done", success: true });
      return ok("installed");
    },
    login_claude: (args, send) => {
      if (read().loginError) return { error: read().loginError };
      send(args.onEvent, { type: "progress", message: "Terminal opened. Complete login there, then restart vexlo." });
      send(args.onEvent, { type: "done", success: true });
      return ok("terminal_opened");
    },
    check_claude_auth: () => {
      const s = read();
      const polls = (s.authPolls ?? 0) + 1;
      write({ ...s, authPolls: polls });
      if (s.authFailsOnce && polls === 1) return { error: "Failed to read credentials" };
      const authenticated = s.authenticated === true || (s.authenticatedAfter !== undefined && polls >= s.authenticatedAfter);
      return ok({ authenticated, method: authenticated ? "subscription" : "none" });
    },
    get_api_key: () => ok(read().storedKey ?? null),
    store_api_key: (args) => {
      const s = read();
      if (!s.keyStoreWorks) return { error: "Failed to store API key: keychain unavailable" };
      write({ ...s, storedKey: args.key });
      return ok(null);
    },
    get_system_info: () => ok({ os: read().os ?? "linux", hostname: "walk-host" }),
    autostart_is_enabled: () => ok(read().autostart === true),
    autostart_enable: () => (write({ ...read(), autostart: true }), ok(null)),
    autostart_disable: () => (write({ ...read(), autostart: false }), ok(null)),
    get_sleep_status: () => ok({ active: true }),
    request_file_access: () => ok(null),
    open_fda_settings: () => (read().fdaWorks ? ok(null) : { error: "Failed to open settings" }),
  };
}

const setHost = (patch) => patchHostState(page, "__fakeSetupHost", patch);
const hostCalls = (name) => recordedCalls(page, name);
const visible = (selector) => page.locator(selector).isVisible();

before(async () => {
  ({ cloud, server } = await startCloudAndPage({ cloudBinary, autoVerify: true }));
  user = await createAccount(cloud.origin, `setup.${Date.now()}@example.com`, "setup12345");
  t = await loadTable("en");
  browser = await launchChromium();
  const context = await browser.newContext({ viewport: { width: 1000, height: 720 }, locale: "en-US" });
  await context.addInitScript(fakeSetupHost);
  page = await context.newPage();
  page.on("pageerror", (err) => pageErrors.push(err.message));
  await page.goto(server.url);
  // Onboarding is one of the screens this walk shows.
  await signIn(page, user, { onboardingDone: false });
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await cloud?.stop();
});

test("install: a failing installer leaves its log and offers Retry; a working one reloads into the next screen", async () => {
  await waitForScreen(page, "claude-install-section");
  await page.click("#claude-install-btn");
  await page.locator("#claude-install-status", { hasText: t.claude_install_failed }).waitFor();
  assert.equal(await visible("#claude-install-btn"), false);
  assert.equal(await visible("#claude-install-retry"), true);
  assert.equal(await text(page, "#claude-install-log"), `${t.claude_install_installing}\nDownloading Node.js...\n`);
  assert.ok(await page.locator("#claude-install-status.setup-error").count());
  // An error without a known cause still says what to do: the command, the manual steps, Check again.
  assert.equal(await text(page, "#claude-install-cause"), t.setup_cause_unknown);
  assert.equal(await text(page, "#claude-install-action"), t.setup_action_unknown);
  assert.match(await page.inputValue("#claude-install-command"), /install\.sh \| bash$/);
  assert.equal(await visible("#claude-install-manual"), true);
  await page.click("#claude-install-check");
  await page.locator("#claude-install-status", { hasText: t.setup_still_missing }).waitFor();
  await checkScreen(page, "setup-01-install-failed");

  await setHost({ installWorks: true });
  await page.click("#claude-install-retry"); // reloads; the sign-in sequence shows the install screen again
  await waitForScreen(page, "claude-install-section");
  assert.equal(await visible("#claude-install-retry"), false);
  await page.click("#claude-install-btn");
  await page.locator("#claude-install-status.setup-success", { hasText: t.claude_install_success }).waitFor();
  assert.match(await text(page, "#claude-install-log"), /Installing @anthropic-ai\/claude-code\.\.\.\n$/);
  await screenshot(page, "setup-02-install-done");
  // The reload 1.5 s later: installed now, but Claude Code is not signed in.
  await waitForScreen(page, "claude-auth-section");
});

test("each set-up failure names its cause in plain words and the next step, never a failed sign-in", async () => {
  const installCases = [
    ["no network", ["Installing Claude Code...", "curl: (6) Could not resolve host: claude.ai"], "network"],
    ["no disk space", ["npm ERR! code ENOSPC", "npm ERR! nospc ENOSPC: no space left on device, write"], "disk"],
    ["no permission", ["npm ERR! Error: EACCES: permission denied, mkdir '/usr/lib/node_modules'"], "permission"],
  ];
  await setHost({ installed: false, installWorks: false, installError: "Claude Code installation failed" });
  for (const [name, installLog, cause] of installCases) {
    await setHost({ installLog });
    await page.reload();
    await waitForScreen(page, "claude-install-section");
    await page.click("#claude-install-btn");
    await page.locator("#claude-install-help:not(.hidden)").waitFor();
    assert.equal(await text(page, "#claude-install-cause"), t[`setup_cause_${cause}`], name);
    assert.equal(await text(page, "#claude-install-action"), t[`setup_action_${cause}`], name);
    assert.equal(await visible("#claude-install-retry"), true, name);
    assert.equal(await visible("#claude-install-check"), true, name);
  }
  await screenshot(page, "setup-01b-install-no-permission");

  const authCases = [
    ["refused keyring, API key", { keyStoreWorks: false }, "api", t.claude_auth_keyring_failed, t.setup_action_keyring],
    ["refused keyring, subscription", { loginError: "Failed to read credentials: the keyring collection is locked" }, "login", t.setup_cause_keyring, t.setup_action_keyring],
    ["no network, subscription", { loginError: "Failed to connect to claude.ai port 443: Connection refused" }, "login", t.setup_cause_network, t.setup_action_network],
  ];
  await setHost({ installed: true, installLog: undefined, installError: undefined });
  for (const [name, host, via, cause, next] of authCases) {
    await setHost({ loginError: undefined, ...host });
    await page.reload();
    await waitForScreen(page, "claude-auth-section");
    if (via === "api") {
      await page.fill("#claude-auth-api-input", "sk-ant-table");
      await page.click("#claude-auth-api-btn");
    } else {
      await page.click("#claude-auth-subscription");
    }
    await page.locator("#claude-auth-status.setup-error", { hasText: cause }).waitFor();
    assert.equal(await text(page, "#claude-auth-action"), next, name);
    assert.doesNotMatch(await text(page, "#claude-auth-section"), /Authentication failed/, name);
  }
  await checkScreen(page, "setup-03b-auth-no-network");
  await setHost({ loginError: undefined });
});

test("the set-up screens in Korean", async () => {
  const ko = await loadTable("ko");
  const context = await browser.newContext({ viewport: { width: 1000, height: 720 }, locale: "ko-KR" });
  try {
    await context.addInitScript(fakeSetupHost);
    const korean = await context.newPage();
    await korean.goto(server.url);
    await signIn(korean, user, { onboardingDone: false });
    await waitForScreen(korean, "claude-install-section");
    await korean.click("#claude-install-btn");
    await korean.locator("#claude-install-cause", { hasText: ko.setup_cause_unknown }).waitFor();
    await checkScreen(korean, "setup-ko-01-install-failed");
    await patchHostState(korean, "__fakeSetupHost", { installed: true });
    await korean.reload();
    await waitForScreen(korean, "claude-auth-section");
    await korean.fill("#claude-auth-api-input", "sk-ant-korean");
    await korean.click("#claude-auth-api-btn");
    await korean.locator("#claude-auth-action", { hasText: ko.setup_action_keyring }).waitFor();
    await checkScreen(korean, "setup-ko-02-auth-keyring");
    await patchHostState(korean, "__fakeSetupHost", { authenticated: true });
    await korean.reload();
    await waitForScreen(korean, "onboarding-section");
    await checkScreen(korean, "setup-ko-03-onboarding");
  } finally {
    await context.close();
  }
});

test("auth: a keyring that refuses the key is not a failed sign-in; the subscription login is polled until authenticated", async () => {
  await page.fill("#claude-auth-api-input", "sk-ant-refused");
  await page.click("#claude-auth-api-btn");
  await page.locator("#claude-auth-status.setup-error", { hasText: t.claude_auth_keyring_failed }).waitFor();
  assert.equal(await text(page, "#claude-auth-key-file-reason"), "Failed to store API key: keychain unavailable");
  assert.equal(await visible("#claude-auth-key-file-btn"), true, "the key file is offered instead");
  assert.equal(await page.inputValue("#claude-auth-api-input"), "sk-ant-refused", "the typed key is kept");
  assert.equal(await page.evaluate(() => localStorage.getItem("vexlo_anthropic_api_key")), null);
  assert.equal(await page.locator("#claude-auth-section.show").count(), 1);

  // Two unsuccessful polls (one of them failing outright), then signed in.
  await setHost({ authPolls: 0, authFailsOnce: true, authenticatedAfter: 3 });
  await page.click("#claude-auth-subscription");
  const button = page.locator("#claude-auth-subscription");
  assert.equal(await button.textContent(), t.claude_auth_logging_in);
  assert.equal(await button.isDisabled(), true);
  await page.locator("#claude-auth-status.setup-info", { hasText: t.claude_auth_terminal_done }).waitFor();
  assert.equal(
    await text(page, "#claude-auth-log"),
    `${t.claude_auth_browser_open}\nTerminal opened. Complete login there, then restart vexlo.\n`,
  );
  await checkScreen(page, "setup-03-auth-polling");
  await page.locator("#claude-auth-status.setup-success", { hasText: t.claude_auth_success }).waitFor({ timeout: 15000 });
  assert.equal(await page.evaluate(() => JSON.parse(sessionStorage.getItem("__fakeSetupHost")).authPolls), 3);
  await setHost({ authenticated: true });
  // The reload a second later runs the sign-in sequence on to the first-run onboarding.
  await waitForScreen(page, "onboarding-section");
});

test("onboarding on Linux: one step, Done at once; the CLAUDE.md switch off still finishes it", async () => {
  const next = page.locator("#onboarding-next-btn");
  await next.filter({ hasText: t.onboarding_done }).waitFor();
  assert.equal(await page.locator("#onboarding-dots .onboarding-dot").count(), 1);
  assert.equal(await page.locator("#onboarding-dots .onboarding-dot.active").count(), 1);
  assert.equal(await next.isEnabled(), true);
  assert.equal(await visible("#onboarding-step-2"), false);
  assert.equal(await visible("#onboarding-step-3"), false);
  assert.equal(await page.isChecked("#onboarding-claudemd"), false, "nothing is written into repositories unless asked");
  await page.click("#onboarding-step-1 .onboarding-row:first-child .onboarding-switch");
  await eventually(() => hostCalls("autostart_enable"), (calls) => calls.length === 1);
  await checkScreen(page, "setup-04-onboarding-linux");
  await next.click();
  await waitForScreen(page, "dashboard-section");
  assert.deepEqual(
    await page.evaluate(() => [localStorage.getItem("vexlo_onboarding_done"), localStorage.getItem("vexlo_claudemd_pending")]),
    ["true", null],
  );
  assert.deepEqual(await hostCalls("request_file_access"), [], "no file access request off macOS");
});

test("onboarding on macOS: three steps, and Done waits for Full Disk Access to open", async () => {
  await setHost({ os: "macos", fdaWorks: false });
  await page.evaluate(() => localStorage.removeItem("vexlo_onboarding_done"));
  await page.reload();
  await waitForScreen(page, "onboarding-section");
  const next = page.locator("#onboarding-next-btn");
  await next.filter({ hasText: t.onboarding_next }).waitFor();
  assert.equal(await page.locator("#onboarding-dots .onboarding-dot").count(), 3);
  assert.equal(await page.isChecked("#onboarding-autostart"), true, "the switch shows the facility's state");
  await page.click("#onboarding-step-1 .onboarding-row:last-child .onboarding-switch");
  await next.click();
  assert.equal(await visible("#onboarding-step-2"), true);
  assert.equal(await text(page, "#onboarding-sleep-status"), `● ${t.sleep_status_active}`);
  assert.equal(await page.locator("#onboarding-dots .onboarding-dot:nth-child(2).active").count(), 1);
  await next.click();
  assert.equal(await next.textContent(), t.onboarding_done);
  assert.equal(await next.isDisabled(), true);
  assert.ok(await page.locator("#onboarding-next-btn.btn-disabled").count());

  await page.click("#onboarding-fda-btn"); // fails: stays disabled
  await eventually(() => hostCalls("open_fda_settings"), (calls) => calls.length === 1);
  assert.equal(await next.isDisabled(), true);
  await checkScreen(page, "setup-05-onboarding-macos-fda");
  await setHost({ fdaWorks: true });
  await page.click("#onboarding-fda-btn");
  await page.locator("#onboarding-next-btn:enabled").waitFor();
  await next.click();
  await waitForScreen(page, "dashboard-section");
  assert.deepEqual(
    await page.evaluate(() => [localStorage.getItem("vexlo_onboarding_done"), localStorage.getItem("vexlo_claudemd_pending")]),
    ["true", "true"],
  );
  assert.equal((await hostCalls("request_file_access")).length, 1);
});

test("an API key typed with spaces is stored trimmed, only in the host's store, and replaces the sign-in check", async () => {
  await setHost({ authenticated: false, authenticatedAfter: undefined, keyStoreWorks: true });
  await page.reload();
  await waitForScreen(page, "claude-auth-section");
  await page.fill("#claude-auth-api-input", "  sk-ant-api03-walk  ");
  await page.press("#claude-auth-api-input", "Enter");
  await page.locator("#claude-auth-status.setup-success", { hasText: t.claude_auth_api_saved }).waitFor();
  assert.deepEqual(await hostCalls("store_api_key"), [{ key: "sk-ant-api03-walk" }]);
  assert.equal(await page.evaluate(() => localStorage.getItem("vexlo_anthropic_api_key")), null);
  await screenshot(page, "setup-06-api-key-saved");
  await waitForScreen(page, "dashboard-section"); // after the reload: the stored key stands in for the sign-in
  assert.deepEqual(await hostCalls("check_claude_auth"), []);
  assert.deepEqual(pageErrors, []);
});
