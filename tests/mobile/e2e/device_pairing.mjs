// Pairing for the walks: a phone client pairs through the real handshake (its Desktops screen, the code
// read from the desktop's dialog), and a script device, a key pair made here, is paired by hand with
// `vexlo invoke pair_device` and signs the messages a walk writes straight into the cloud, exactly as
// docs/device-signing.md tells another phone app to.
import { webcrypto } from "node:crypto";
import { eventually, invokeHost } from "./remote_fixture.mjs";

const { subtle } = webcrypto;
const b64url = (bytes) => Buffer.from(bytes).toString("base64url");
/** The signed bytes, written from the format's description rather than imported from the phone client. */
const messagePayload = (f) => JSON.stringify(["vexlo-message-v1", f.projectId, f.messageId, f.text, f.attachmentPath, f.signedAt]);
const schedulePayload = (f) =>
  JSON.stringify(["vexlo-schedule-v1", f.projectId, f.scheduleId, f.message, f.scheduledAt, f.permissionMode, f.signedAt]);
const alertPayload = (f) => JSON.stringify(["vexlo-alert-v1", f.alertId, f.desktopId, f.message, f.model, f.signedAt]);

/** Pairs a signed-in phone with the bed's desktop; leaves the phone on its Desktops screen. */
export async function pairPhone(bed, phone, name = "Test phone") {
  const page = phone.page;
  const desktop = bed.app.page;
  await page.goto(`${page.url().split("#")[0]}#/d/${encodeURIComponent(bed.desktopId)}`);
  await page.fill("#pair-device-name", name);
  await page.click("#pair-start");
  await page.locator("#pair-status", { hasText: "Enter the code shown on your desktop." }).waitFor({ timeout: 30000 });
  const dialog = desktop.locator("#dialog-overlay.open", { hasText: `Device "${name}" is requesting to pair.` });
  await dialog.waitFor({ timeout: 30000 });
  const code = (await desktop.textContent("#dialog-body .pairing-code")).trim();
  await page.fill("#pair-code", code);
  await page.click("#pair-send");
  await page.locator("#pair-status", { hasText: "Paired." }).waitFor({ timeout: 30000 });
  return eventually(
    () => invokeHost(bed, "list_paired_devices", {}),
    (list) => list.some((d) => d.name === name),
    10000,
    `${name} in the desktop's own list`,
  );
}

/** A key pair made here and paired by hand; `sign` gives the signature fields of one message. */
export async function scriptDevice(bed, name = "Build script") {
  const pair = await subtle.generateKey({ name: "ECDSA", namedCurve: "P-256" }, false, ["sign", "verify"]);
  const spki = await subtle.exportKey("spki", pair.publicKey);
  const device = invokeHost(bed, "pair_device", { name, publicKey: b64url(spki) });
  const signPayload = async (payload, signedAt) => {
    const signature = await subtle.sign({ name: "ECDSA", hash: "SHA-256" }, pair.privateKey, new TextEncoder().encode(payload));
    return { deviceId: device.keyId, signedAt, signature: b64url(signature) };
  };
  return {
    ...device,
    sign: ({ projectId, messageId, text, attachmentPath = "", signedAt = Date.now() }) =>
      signPayload(messagePayload({ projectId, messageId, text, attachmentPath, signedAt }), signedAt),
    /** `scheduledAt` in milliseconds; `permissionMode` as written ("" when the document has none). */
    signSchedule: ({ projectId, scheduleId, message, scheduledAt, permissionMode = "", signedAt = Date.now() }) =>
      signPayload(schedulePayload({ projectId, scheduleId, message, scheduledAt, permissionMode, signedAt }), signedAt),
    signAlert: ({ alertId, desktopId, message, model = "", signedAt = Date.now() }) =>
      signPayload(alertPayload({ alertId, desktopId, message, model, signedAt }), signedAt),
  };
}

/** Writes a phone message signed by `device` (or unsigned when null), its time set by the cloud. */
export async function writePhoneMessage(bed, device, projectId, messageId, text) {
  const signature = device ? await device.sign({ projectId, messageId, text }) : {};
  await bed.rest.set(`projects/${projectId}/messages/${messageId}`, { role: "user", type: "text", text, ...signature }, ["time"]);
}
