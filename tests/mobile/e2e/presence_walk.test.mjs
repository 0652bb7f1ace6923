// Desktop presence from the phone, end to end: the real program (headless, embedded local cloud, a
// substitute usage service) as the desktop and the phone client in Chromium. One program start serves
// every check: online mark, usage, update, pairing with a wrong code first, removal on the desktop, and
// the offline mark once the program has quit.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, test } from "node:test";
import { eventually, invokeHost, openPhone, shot, startBed, stopBed } from "./remote_fixture.mjs";

const kToken = "usage-test-token";
const kUsage = {
  five_hour: { utilization: 42.4, resets_at: "2026-12-16T20:00:00Z" },
  seven_day: { utilization: 7, resets_at: "2026-12-20T09:00:00Z" },
  seven_day_opus: null,
};

let usageServer;
const usageCalls = [];
let bed;
let phone;
let desktop;

before(async () => {
  usageServer = http.createServer((req, res) => {
    usageCalls.push({ path: req.url, authorization: req.headers.authorization });
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify(kUsage));
  });
  await new Promise((r) => usageServer.listen(0, "127.0.0.1", r));
  bed = await startBed({ env: { VEXLO_USAGE_API_URL: `http://127.0.0.1:${usageServer.address().port}` } });
  desktop = bed.app.page;
  // Claude Code's stored sign-in, read by the usage query at the time of the call.
  fs.writeFileSync(path.join(bed.dirs.home, ".claude", ".credentials.json"), JSON.stringify({ claudeAiOauth: { accessToken: kToken } }));
  phone = await openPhone(bed);
});

after(async () => {
  if (phone) assert.deepEqual(phone.problems, [], "the phone page logged no errors");
  await stopBed(bed ?? {});
  usageServer?.close();
});

test("the desktop is listed as online on the phone", async () => {
  await phone.page.click("#desktops-link");
  const row = phone.page.locator(`[data-desktop="${bed.desktopId}"]`);
  await row.locator(".badge.online").waitFor({ timeout: 30000 });
  await row.click();
  await phone.page.locator("#desktop-online .badge.online").waitFor();
  await shot(phone.page, "presence-01-desktop");
});

test("a usage request from the phone is answered once, from the substitute service", async () => {
  // The desktop's own usage poll may have asked already; count from here.
  const earlier = usageCalls.length;
  await phone.page.click("#usage-button");
  await phone.page.locator('#usage-answer [data-window="five_hour"]', { hasText: "5 hours: 42%" }).waitFor({ timeout: 30000 });
  await phone.page.locator('#usage-answer [data-window="seven_day"]', { hasText: "7 days: 7%" }).waitFor();
  assert.deepEqual(usageCalls.slice(earlier), [{ path: "/api/oauth/usage", authorization: `Bearer ${kToken}` }]);
  const request = await eventually(() => bed.rest.get(`users/${bed.rest.uid}/settings/usageRequest`), (d) => d?.requested === false);
  assert.equal(request.desktopId, bed.desktopId);
  const data = await bed.rest.get(`users/${bed.rest.uid}/settings/usageData`);
  assert.equal(data.error, null);
  assert.deepEqual(data.five_hour, kUsage.five_hour);
  assert.equal(usageCalls.length, earlier + 1, "answered once, although the request document changed twice");
  await shot(phone.page, "presence-02-usage");
});

test("an update request ends as no_update", async () => {
  await phone.page.click("#update-button");
  await phone.page.locator("#update-status", { hasText: "Already up to date" }).waitFor({ timeout: 30000 });
  const status = await bed.rest.get(`users/${bed.rest.uid}/desktops/${bed.desktopId}/state/updateStatus`);
  assert.equal(status.phase, "no_update");
  assert.equal(status.error, null);
  assert.equal("version" in status, false);
  await eventually(() => bed.rest.get(`users/${bed.rest.uid}/desktops/${bed.desktopId}/state/updateRequest`), (d) => d?.requested === false);
});

test("pairing from the phone: a wrong code first, then the right one; the desktop lists the phone", async () => {
  await phone.page.fill("#pair-device-name", "Test phone");
  await phone.page.click("#pair-start");
  await phone.page.locator("#pair-status", { hasText: "Enter the code shown on your desktop." }).waitFor({ timeout: 30000 });
  const dialog = desktop.locator("#dialog-overlay.open");
  await dialog.waitFor();
  assert.equal(await desktop.textContent("#dialog-title"), "Mobile Device Pairing");
  await dialog.getByText('Device "Test phone" is requesting to pair.').waitFor();
  const code = await desktop.textContent("#dialog-body .pairing-code");
  // Both screens show the phone key's fingerprint, so the person can see it is this phone's key.
  const fingerprintOf = (text) => /[\w-]{4}-[\w-]{4}-[\w-]{4}-[\w-]{4}/.exec(text ?? "")?.[0];
  const onDesktop = fingerprintOf(await desktop.textContent("#dialog-body .pairing-fingerprint"));
  assert.ok(onDesktop, "the dialog shows a fingerprint");
  assert.equal(fingerprintOf(await phone.page.textContent("#pair-fingerprint")), onDesktop);
  assert.match(code, /^\d{6}$/);
  await shot(desktop, "presence-03-pairing-dialog");

  const wrong = String((Number(code) + 1) % 1_000_000).padStart(6, "0");
  await phone.page.fill("#pair-code", wrong);
  await phone.page.click("#pair-send");
  await phone.page.locator("#pair-status", { hasText: "Wrong code. Try again." }).waitFor({ timeout: 30000 });
  await phone.page.fill("#pair-code", code);
  await phone.page.click("#pair-send");
  await phone.page.locator("#pair-status", { hasText: "Paired." }).waitFor({ timeout: 30000 });
  await shot(phone.page, "presence-04-paired");
  await dialog.waitFor({ state: "detached" }).catch(() => undefined);
  assert.equal(await desktop.locator("#dialog-overlay.open").count(), 0, "the pairing dialog closed");

  const devices = await bed.rest.list(`users/${bed.rest.uid}/trustedDevices`, "pairedAt");
  assert.deepEqual(devices.map((d) => [d.deviceName, d.os]), [["Test phone", "web"]]);
  // The trust anchor is the desktop's own list, under the same id, with the phone's key.
  const own = invokeHost(bed, "list_paired_devices", {});
  assert.deepEqual(own.map((d) => [d.id, d.name, d.os]), [[devices[0].id, "Test phone", "web"]]);
  // The verified request goes away 3 s later; the code was never written anywhere.
  await eventually(() => bed.rest.list(`users/${bed.rest.uid}/pairingRequests`, "status"), (list) => list.length === 0, 15000);
  assert.equal(bed.app.output().includes(code), false, "the code is not in the program's output");

  await desktop.click("#settings-btn");
  await desktop.locator(".trusted-device .trusted-device-name", { hasText: "Test phone" }).waitFor();
  await desktop.click("#settings-refresh-usage");
  await desktop.locator('.usage-item[data-window="five_hour"]', { hasText: "5 hours: 42%" }).waitFor();
  await desktop.locator('.usage-item[data-window="seven_day"] .usage-bar-fill.usage-green').waitFor();
});

test("removing the phone in the desktop's settings", async () => {
  await desktop.click(".trusted-device-remove");
  await desktop.locator("#dialog-body", { hasText: 'Remove device "Test phone"? It will need to pair again.' }).waitFor();
  await shot(desktop, "presence-05-remove-question");
  await desktop.click("#dialog-actions .settings-btn-primary");
  await desktop.locator(".trusted-devices-empty", { hasText: "No trusted devices" }).waitFor();
  await eventually(() => bed.rest.list(`users/${bed.rest.uid}/trustedDevices`, "pairedAt"), (list) => list.length === 0);
  assert.deepEqual(invokeHost(bed, "list_paired_devices", {}), [], "gone from the desktop's own list too");
});

test("after the program quits, the phone marks the desktop offline", async () => {
  await phone.page.click(".top-bar .back");
  const row = phone.page.locator(`[data-desktop="${bed.desktopId}"]`);
  await row.locator(".badge.online").waitFor();
  assert.deepEqual(phone.problems, [], "the phone page logged no errors while the desktop ran");
  await bed.app.stop();
  await row.locator(".badge.offline").waitFor({ timeout: 60000 });
  await shot(phone.page, "presence-06-offline");
  // The phone lost its cloud with the program: its connection errors are expected from here on.
  await phone.page.close();
  phone = null;
});
