// The settings panel in Chromium against the real local cloud, with a fake host: the loaded settings
// fill the rows (a stored model that no list offers shows Default and stays stored), every row that
// changes something stores its field or calls its host command, start at login refused by the system
// is undone, Windows server mode through the system's confirmation, the update check offering a
// version in Settings, the conversation actions with and without a project, and the Full Disk Access
// row on macOS.
import { checkScreen } from "./a11y.mjs";
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { signIn, text, waitForScreen } from "./account_steps.mjs";
import { createAccount } from "./cloud_rest.mjs";
import {
  eventually,
  hostCalls as recordedCalls,
  kFakeHostVersion,
  launchChromium,
  loadTable,
  patchHostState,
  restClient,
  screenshot,
  startCloudAndPage,
} from "./harness.mjs";

const cloudBinary = process.env.VEXLO_CLOUD_BIN;
const kDesktopId = "5d0e8c1a-3b7f-4e2d-9a6c-1f8b2e4d7c90";
const kSonnet = "claude-sonnet-4-6";
const kOpus = "claude-opus-4-6";
const kHaiku = "claude-haiku-4-5";
const kSettingsDoc = "users/{uid}/settings/desktop";

let cloud;
let server;
let browser;
let page;
let owner;
let t;
const pageErrors = [];
const dialogs = [];
let answerDialog = true;

// The host's system commands, answering from a state in sessionStorage so it survives a reload;
// the walk changes it with `setHost`.
function fakeSystemHost() {
  const kState = "__fakeSystemHost";
  const read = () => JSON.parse(sessionStorage.getItem(kState) || "{}");
  const write = (patch) => sessionStorage.setItem(kState, JSON.stringify({ ...read(), ...patch }));
  const ok = (value) => ({ ok: value ?? null });
  window.__vexloFakeCommands = {
    autostart_is_enabled: () => ok(read().autostart === true),
    autostart_enable: () => (read().autostartFails ? { error: read().autostartFails } : (write({ autostart: true }), ok(null))),
    autostart_disable: () => (read().autostartFails ? { error: read().autostartFails } : (write({ autostart: false }), ok(null))),
    get_signature_requirement: () => ok({ required: read().signatures !== false }),
    set_signature_requirement: ({ required }) =>
      read().signaturesFail ? { error: read().signaturesFail } : (write({ signatures: required }), ok({ required })),
    get_sleep_status: () => ok({ active: true }),
    get_system_info: () => ok({ os: read().os ?? "linux", hostname: "walk-host" }),
    open_fda_settings: () => (read().fdaFails ? { error: read().fdaFails } : ok(null)),
    get_windows_power_status: () => ok({ isWindows: true, serverModeActive: read().serverMode === true }),
    configure_windows_power: () => (read().powerFails ? { error: read().powerFails } : (write({ serverMode: true }), ok(null))),
    restore_windows_power: () => (write({ serverMode: false }), ok(null)),
    updater_check: () => ok(read().update ?? null),
    // Phones on this network and a cloud of your own, as the host answers them.
    network_info: () => ok(networkFacts(read())),
    network_set_phones: ({ enabled }) =>
      read().phonesFail ? { error: read().phonesFail } : (write({ phones: enabled }), ok(networkFacts(read()))),
    network_set_cloud: ({ url, fingerprint }) =>
      url.startsWith("http://") ? { error: "A cloud on another machine needs https://; plain http:// is for this machine only" }
        : (write({ ownCloud: url ? { url, fingerprint } : null }), ok(networkFacts(read()))),
  };
  function networkFacts(state) {
    const on = state.phones === true;
    return {
      mode: "embedded",
      phones: {
        available: true, enabled: on, listening: on, remembered: on, port: on ? 9443 : null,
        urls: on ? ["https://192.168.1.20:9443/"] : [],
        phoneUrl: on ? "https://192.168.1.20:9443/mobile/" : null,
        fingerprint: on ? "3F:A1:07:5C:9B:22:E4:10:8D:6E:0B:77:C2:19:F5:3A:41:88:DE:02:6B:94:1C:E7:50:3D:A9:62:0F:B5:7E:C8" : null,
        authorityFile: on ? "/home/walk/.local/share/vexlo/localcloud/lan-authority.pem" : null,
        authorityUrl: on ? "https://192.168.1.20:9443/lan-authority.crt" : null,
      },
      cloud: { inUse: null, fromCommandLine: false, remembered: state.ownCloud ?? null },
    };
  }
}

const setHost = (patch) => patchHostState(page, "__fakeSystemHost", patch);
const callCount = async (name) => (await recordedCalls(page, name)).length;
const checked = (selector) => page.locator(selector).isChecked();
/** Clicks the visible switch of a checkbox row (the box itself is hidden behind its slider). */
const flip = (id) => page.click(`label:has(#${id}) .onboarding-slider`);
const storedSettings = () => owner.read(kSettingsDoc);
const quickRows = () =>
  page.$$eval("#settings-quick-toggle-list .quick-toggle-row", (rows) =>
    rows.map((r) => {
      const box = r.querySelector("input");
      return { id: box.dataset.model, label: r.textContent, checked: box.checked, disabled: box.disabled };
    }),
  );
const lastLogLine = () => page.locator("#tab-content .conversation.active .system-log").last().textContent();

async function openSettings() {
  if ((await page.locator("#settings-panel.open").count()) === 0) await page.click("#settings-btn");
  await page.locator("#settings-panel.open").waitFor();
}

before(async () => {
  ({ cloud, server } = await startCloudAndPage({ cloudBinary, fakeHost: { desktopId: kDesktopId }, autoVerify: true }));
  owner = await createAccount(cloud.origin, `settings.${Date.now()}@example.com`, "settings123");
  // Saved by an earlier version: a model that the current lists no longer offer, two quick toggles.
  const seeded = await owner.set(kSettingsDoc, {
    claude: { model: "claude-retired-1", maxTurns: 5, systemPrompt: "", permissionMode: false, quickToggle: [kSonnet, kOpus] },
    ui: { fontSize: "medium", autoScroll: true, toolBlocksExpanded: false, language: "" },
    notification: { workComplete: true },
  });
  assert.ok(seeded.ok, JSON.stringify(seeded.body));
  t = await loadTable("en");

  browser = await launchChromium();
  const context = await browser.newContext({ viewport: { width: 1100, height: 760 }, locale: "en-US" });
  await context.addInitScript(fakeSystemHost);
  page = await context.newPage();
  page.on("pageerror", (err) => pageErrors.push(err.message));
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    void (answerDialog ? dialog.accept() : dialog.dismiss());
  });
  await page.goto(server.url);
  await signIn(page, owner);
  await waitForScreen(page, "dashboard-section", 30000);
  await page.locator("#listener-text", { hasText: "Listening (0)" }).waitFor();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await cloud?.stop();
  assert.deepEqual(pageErrors, []);
});

test("the panel shows the loaded settings and the status rows; a model no list offers shows Default", async () => {
  await openSettings();
  const options = await page.$$eval("#settings-model option", (os) => os.map((o) => [o.value, o.textContent]));
  assert.deepEqual(options, [
    ["", "Default"],
    [kSonnet, "Sonnet 4.6"],
    [kOpus, "Opus 4.6"],
    [kHaiku, "Haiku 4.5"],
  ]);
  assert.equal(await page.inputValue("#settings-model"), "", "the retired model leaves the select on Default");
  assert.deepEqual(
    (await quickRows()).map((r) => [r.id, r.checked, r.disabled]),
    [
      [kSonnet, true, false],
      [kOpus, true, false],
      [kHaiku, false, false],
    ],
  );
  assert.equal(await page.inputValue("#settings-max-turns"), "5");
  assert.equal(await checked("#settings-permission-mode"), false);
  assert.equal(await checked("#settings-auto-scroll"), true);
  assert.equal(await checked("#settings-tool-expanded"), false);
  assert.equal(await checked("#settings-notify-complete"), true);
  assert.equal(await checked("#settings-autostart"), false);
  // Off macOS the rows name no Mac.
  assert.equal(await text(page, "#sleep-status"), `● ${t.sleep_status_active_other}`);
  assert.equal(await text(page, "#settings-sleep-desc"), t.settings_sleep_prevention_desc_other);
  assert.equal(await page.locator("#sleep-status.status-on").count(), 1);
  assert.equal(await page.locator("#settings-fda-row").isVisible(), false, "Full Disk Access is a macOS row");
  assert.equal(await text(page, "#winpower-status"), `○ ${t.settings_winpower_inactive}`);
  assert.equal(await text(page, "#settings-winpower-btn"), t.settings_winpower_enable);
  assert.equal(await text(page, "#settings-version"), `v${kFakeHostVersion}`);
  assert.equal(await page.locator("#settings-update-available").isVisible(), false);
  await checkScreen(page, "settings-01-loaded");
});

test("reset session without a project says so and asks nothing; clear does nothing", async () => {
  await openSettings();
  await page.click("#settings-reset-session");
  await page.locator("#settings-actions-note", { hasText: "No project path found" }).waitFor();
  await page.click("#settings-clear");
  assert.equal(await page.locator("#dialog-overlay.open").count(), 0);
  assert.equal(await page.locator("#settings-panel.open").count(), 1);
  await page.locator("#settings-actions-note").scrollIntoViewIfNeeded();
  await screenshot(page, "settings-02-reset-without-project");
});

test("each row stores its field; the stored model id survives while no list offers it", async () => {
  await openSettings();
  // Quick toggle: a third model is taken, one of three can go, the last two cannot.
  await page.click(`.quick-toggle-row:has([data-model="${kHaiku}"])`);
  await eventually(storedSettings, (s) => s?.claude?.quickToggle?.length === 3);
  const withThird = await storedSettings();
  assert.deepEqual(withThird.claude.quickToggle, [kSonnet, kOpus, kHaiku]);
  assert.equal(withThird.claude.model, "claude-retired-1", "saving other fields keeps the stored model");
  await page.click(`.quick-toggle-row:has([data-model="${kOpus}"])`);
  await page.click(`.quick-toggle-row:has([data-model="${kSonnet}"])`);
  assert.deepEqual(
    (await quickRows()).map((r) => [r.id, r.checked]),
    [
      [kSonnet, true],
      [kOpus, false],
      [kHaiku, true],
    ],
    "with two chosen, unticking is refused",
  );
  assert.equal(await page.locator(".quick-toggle-row.checked").count(), 2);

  await page.selectOption("#settings-model", kOpus);
  await page.locator("#model-toggle-label", { hasText: "Opus" }).waitFor();
  await page.fill("#settings-max-turns", "250");
  await page.press("#settings-max-turns", "Tab");
  await eventually(storedSettings, (s) => s?.claude?.maxTurns === 250);
  await page.fill("#settings-max-turns", "");
  await page.press("#settings-max-turns", "Tab");
  await flip("settings-permission-mode");
  await page.fill("#settings-system-prompt", "Answer in haiku.");
  await flip("settings-auto-scroll");
  await flip("settings-tool-expanded");
  await flip("settings-notify-complete");
  assert.deepEqual(await page.evaluate(() => window.vexloSettings), { autoScroll: false, toolBlocksExpanded: true }, "applied at once");
  await screenshot(page, "settings-03-rows-changed");

  const stored = await eventually(storedSettings, (s) => s?.notification?.workComplete === false);
  assert.deepEqual(stored.claude, {
    model: kOpus,
    maxTurns: 0,
    systemPrompt: "Answer in haiku.",
    permissionMode: true,
    quickToggle: [kSonnet, kHaiku],
  });
  assert.deepEqual(stored.ui, { fontSize: "medium", autoScroll: false, toolBlocksExpanded: true, language: "" });

  // Another client switches the model: the select and the toggle follow.
  const other = await restClient(cloud.origin, { email: owner.email, password: owner.password });
  await other.update(kSettingsDoc, { claude: { mapValue: { fields: { model: { stringValue: kHaiku } } } } }, ["claude.model"]);
  await page.locator("#model-toggle-label", { hasText: "Haiku" }).waitFor();
  assert.equal(await page.inputValue("#settings-model"), kHaiku);
});

test("a switch the system refuses says why and what to do beside it, and goes back", async () => {
  // A project, so the conversation log has somewhere to go (and later cases need one).
  const made = await owner.set(
    "projects/settings-walk",
    { userId: owner.uid, name: "Walk", path: "/tmp/settings-walk", desktopId: kDesktopId, claudemdSetupDone: true },
    ["createdAt"],
  );
  assert.ok(made.ok, JSON.stringify(made.body));
  await page.locator("#tab-bar .tab", { hasText: "Walk" }).waitFor();
  await openSettings();

  const rows = [
    { id: "settings-autostart", state: "autostart", fails: "autostartFails", key: "settings_autostart_failed", error: "Failed to write the login item: read-only folder" },
    { id: "settings-require-signatures", state: "signatures", fails: "signaturesFail", key: "settings_require_signatures_failed", error: "Failed to write the trust file: disk full" },
  ];
  const hostState = (key) => page.evaluate((k) => JSON.parse(sessionStorage.getItem("__fakeSystemHost") || "{}")[k], key);
  // The line right after the control's row.
  const lineAfter = (id) => page.locator(`#${id}`).locator("xpath=ancestor::div[contains(@class,'settings-row')][1]/following-sibling::div[1]");
  for (const row of rows) {
    const before = await checked(`#${row.id}`);
    await flip(row.id);
    await eventually(() => hostState(row.state), (on) => on === !before, 10000, `${row.id} changed`);
    assert.equal(await checked(`#${row.id}`), !before, row.id);

    await setHost({ [row.fails]: row.error });
    await flip(row.id);
    await page.locator(".settings-row-error", { hasText: row.error }).waitFor();
    assert.equal(await lineAfter(row.id).textContent(), t[row.key].replace("{error}", row.error), `${row.id}: reason and action beside it`);
    assert.equal(await checked(`#${row.id}`), !before, `${row.id} returns to its former position`);
    assert.equal(await page.locator(`#${row.id}`).isDisabled(), false, row.id);
    assert.equal(await hostState(row.state), !before, `${row.id}: the system kept its state`);
    await page.locator(".settings-row-error").first().scrollIntoViewIfNeeded();
    await screenshot(page, `settings-03b-refused-${row.state}`);

    await setHost({ [row.fails]: null });
    await flip(row.id);
    await eventually(() => page.locator(".settings-row-error").count(), (n) => n === 0, 10000, `${row.id} line gone`);
    assert.equal(await checked(`#${row.id}`), before, row.id);
  }
  assert.equal(await callCount("autostart_disable"), 2, "the refused change and the one taken");
});

test("Windows server mode: enabling asks the system's confirmation, disabling does not, failures show", async () => {
  await openSettings();
  answerDialog = false;
  await page.click("#settings-winpower-btn");
  await eventually(() => dialogs.length, (n) => n === 1);
  assert.equal(dialogs[0], t.settings_winpower_confirm);
  await page.locator("#settings-winpower-btn:enabled").waitFor();
  assert.equal(await callCount("configure_windows_power"), 0, "a dismissed question changes nothing");

  answerDialog = true;
  await page.click("#settings-winpower-btn");
  await page.locator("#winpower-status.status-on", { hasText: `● ${t.settings_winpower_active}` }).waitFor();
  assert.equal(await text(page, "#settings-winpower-btn"), t.settings_winpower_disable);
  assert.equal(await callCount("configure_windows_power"), 1);
  await screenshot(page, "settings-04-server-mode-active");

  // The language switch translates the drawn row too.
  const ko = await loadTable("ko");
  await page.selectOption("#settings-language", "ko");
  assert.equal(await text(page, "#winpower-status"), `● ${ko.settings_winpower_active}`);
  assert.equal(await text(page, "#settings-winpower-btn"), ko.settings_winpower_disable);
  await page.selectOption("#settings-language", "");

  await page.click("#settings-winpower-btn");
  await page.locator("#winpower-status", { hasText: `○ ${t.settings_winpower_inactive}` }).waitFor();
  assert.equal(await callCount("restore_windows_power"), 1);
  assert.equal(dialogs.length, 2, "restoring asks nothing");

  await setHost({ powerFails: "Access is denied" });
  await page.click("#settings-winpower-btn");
  await page.locator("#winpower-status.status-error", { hasText: "⚠ Access is denied" }).waitFor();
  assert.equal(await page.locator("#settings-winpower-btn").isEnabled(), true);
  assert.equal(await text(page, "#settings-winpower-row + .settings-row-error"), t.settings_winpower_failed.replace("{error}", "Access is denied"));
  await setHost({ powerFails: null });
  await screenshot(page, "settings-05-server-mode-failed");
});

test("Check for updates offers a found version in the About block", async () => {
  await openSettings();
  await setHost({ update: { rid: 7, version: "1.0.200", installKind: "archive" } });
  await page.click("#settings-check-update");
  await page.locator("#settings-update-available", { hasText: "New version 1.0.200 is available!" }).waitFor();
  assert.equal(await text(page, "#settings-update-action"), "Update");
  assert.equal(await page.locator("#settings-update-action").isEnabled(), true);
  await page.locator("#tab-content .system-log", { hasText: "Checking for updates..." }).waitFor();
  await screenshot(page, "settings-06-update-offered");
});

test("reset and clear ask first: a cancelled question leaves the panel open, a confirmed one closes it", async () => {
  await openSettings();
  await page.click("#settings-reset-session");
  await page.locator("#dialog-body", { hasText: "Reset session? Claude will forget previous context." }).waitFor();
  assert.equal(await text(page, "#dialog-title"), "Reset session");
  await page.click("#dialog-actions .settings-btn:not(.settings-btn-primary)");
  assert.equal(await page.locator("#settings-panel.open").count(), 1, "cancelled: the panel stays");

  await page.click("#settings-reset-session");
  await page.click("#dialog-actions .settings-btn-primary");
  await page.locator("#settings-panel.open").waitFor({ state: "detached" });
  assert.match(await lastLogLine(), /Session reset — Claude will start fresh$/);

  await openSettings();
  await page.click("#settings-clear");
  await page.locator("#dialog-body", { hasText: "Delete conversation? It will be removed from all devices." }).waitFor();
  assert.equal(await text(page, "#dialog-title"), "Clear conversation");
  await page.click("#dialog-actions .settings-btn-primary");
  await page.locator("#settings-panel.open").waitFor({ state: "detached" });
  await page.locator("#tab-content .system-log", { hasText: "Conversation cleared" }).waitFor();
  await screenshot(page, "settings-07-cleared");
});

test("on macOS the Full Disk Access row is shown and opens the system's settings", async () => {
  await setHost({ os: "macos" });
  await page.reload();
  await waitForScreen(page, "dashboard-section", 30000);
  await openSettings();
  await page.locator("#settings-fda-row").waitFor({ state: "visible" });
  await page.click("#settings-fda-btn");
  await eventually(() => callCount("open_fda_settings"), (n) => n === 1);
  await setHost({ fdaFails: "open: System Settings not found" });
  await page.click("#settings-fda-btn");
  await page.locator("#settings-fda-row + .settings-row-error").waitFor();
  assert.equal(await text(page, "#settings-fda-row + .settings-row-error"), t.settings_fda_failed.replace("{error}", "open: System Settings not found"));
  await screenshot(page, "settings-08-macos-fda");
});

test("phones on this network: the switch opens the cloud and shows the address, its QR code, the fingerprint and the steps", async () => {
  await setHost({ phones: false, phonesFail: "Failed to open the local cloud to this network: port 9443 is in use" });
  await page.reload();
  await waitForScreen(page, "dashboard-section", 30000);
  await openSettings();
  const section = page.locator("#settings-network-section");
  await section.scrollIntoViewIfNeeded();
  assert.equal(await checked("#settings-phones-network"), false, "off by default");
  assert.ok(await page.locator("#network-phone-details").isHidden());

  // Refused by the host: said beside the switch, which goes back.
  await flip("settings-phones-network");
  await section.locator(".settings-row-error", { hasText: "port 9443 is in use" }).waitFor();
  assert.equal(await checked("#settings-phones-network"), false);

  await setHost({ phonesFail: null });
  await flip("settings-phones-network");
  await page.locator("#network-phone-details").waitFor({ state: "visible" });
  assert.equal(await section.locator(".settings-row-error").count(), 0, "the error goes once a change works");
  assert.equal(await text(page, ".network-phone-url"), "https://192.168.1.20:9443/mobile/");
  assert.match(await text(page, ".network-fingerprint"), /^3F:A1:07/);
  assert.equal(await text(page, ".network-authority-link"), "https://192.168.1.20:9443/lan-authority.crt");
  assert.ok((await section.locator("svg.network-qr path").getAttribute("d")).length > 1000, "the QR code's modules");
  for (const key of ["network_ios_step3", "network_android_step2"]) await section.getByText(t[key]).waitFor();
  await section.locator("#network-phone-details").scrollIntoViewIfNeeded();
  await screenshot(page, "settings-09-phones-on-network");

  // A cloud of your own: refused addresses are explained beside the buttons; a saved one waits for a start.
  await page.fill("#settings-own-cloud-url", "http://192.168.1.30:9000");
  await page.click("#settings-own-cloud-save");
  await section.locator(".settings-row-error", { hasText: "needs https://" }).waitFor();
  await page.fill("#settings-own-cloud-url", "https://home-server.local:9443");
  await page.fill("#settings-own-cloud-fingerprint", "3F:A1:07:5C");
  await page.click("#settings-own-cloud-save");
  await section.locator(".network-cloud-pending").waitFor({ state: "visible" });
  assert.equal(await section.locator(".network-cloud-buttons + .settings-row-error").count(), 0);
  await page.click("#settings-own-cloud-embedded");
  await section.locator(".network-cloud-pending").waitFor({ state: "hidden" });

  // The same section in Korean.
  await page.selectOption("#settings-language", "ko");
  const ko = await loadTable("ko");
  await section.locator(".settings-section-title", { hasText: ko.network_section_title }).waitFor();
  await section.getByText(ko.network_ios_step3).waitFor();
  await section.locator("#network-phone-details").scrollIntoViewIfNeeded();
  await screenshot(page, "settings-10-phones-on-network-ko");
  await page.selectOption("#settings-language", "en");
  await flip("settings-phones-network");
  await page.locator("#network-phone-details").waitFor({ state: "hidden" });
});
