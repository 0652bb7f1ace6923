// The desktop's half of the pairing handshake: issues a code for each new request, shows it, and checks
// what the phone typed. Changes are handled one after another in snapshot order. A code is never
// written anywhere but the dialog: not to the cloud, not to the console. A right code pairs the
// device key the request carried when its code was made, in the host's own list (the trust anchor)
// and in the cloud's trustedDevices list that phones display.
import type { SessionContext } from "../app/hooks";
import { sessionResources } from "../app/sessionResources";
import { serverTime, writeDoc } from "../cloud/documents";
import { watchQuery, type CloudDoc } from "../cloud/queries";
import { deleteDocument, updateDocument } from "../cloud/writes";
import { errorText } from "../host/bridge";
import { describeDeviceKey, pairDevice } from "../host/trustCommands";
import { translate } from "../i18n";
import { kMaxWrongEntries, PairingCodes, pairingActionFor } from "../logic/pairingCodes";
import { appendSystemLog } from "../view/conversation";
import { closePairingDialog, showPairingDialog, showPairingLimitDialog } from "./pairingDialog";
import { refreshTrustedDevices } from "./trustedDevices";

const kDeleteVerifiedAfterMs = 3_000;

function random32(): number {
  return crypto.getRandomValues(new Uint32Array(1))[0] ?? 0;
}

const codes = new PairingCodes(random32, () => Date.now());

const nonEmptyText = (value: unknown, fallback: string): string => (typeof value === "string" && value.trim() ? value : fallback);

const failed = { status: "failed", enteredCode: null };

async function refuse(request: CloudDoc, logText: string, reason: string): Promise<void> {
  appendSystemLog(logText);
  await updateDocument(request.path, { ...failed, codeReady: false, refusedReason: reason }).catch(() => undefined);
}

async function showLimit(request: CloudDoc, name: string, retryAt: number): Promise<void> {
  const minutes = Math.max(1, Math.ceil((retryAt - Date.now()) / 60_000));
  showPairingLimitDialog(request.id, name, minutes);
  await refuse(request, translate("pairing_limit_reached", { name, minutes }), "limit");
}

async function issueCode(request: CloudDoc): Promise<void> {
  const name = nonEmptyText(request.data["deviceName"], "Mobile");
  appendSystemLog(translate("log_pairing_request", { name }));
  const publicKey = request.data["publicKey"];
  if (typeof publicKey !== "string" || publicKey === "") {
    await refuse(request, translate("log_pairing_no_key", { name }), "no-key");
    return;
  }
  let fingerprint: string;
  try {
    fingerprint = (await describeDeviceKey(publicKey)).fingerprint;
  } catch (err) {
    console.warn("[Pairing] Unusable device key:", errorText(err));
    await refuse(request, translate("log_pairing_no_key", { name }), "bad-key");
    return;
  }
  const outcome = codes.issue(request.id, publicKey);
  if (outcome.kind === "limited") {
    await showLimit(request, name, outcome.retryAt);
    return;
  }
  try {
    await updateDocument(request.path, { codeReady: true, codeCreatedAt: serverTime(), refusedReason: null });
  } catch {
    return;
  }
  showPairingDialog(request.id, name, outcome.code, fingerprint, () => void deny(request, name));
}

/** The person at the desktop said no: the code is dropped and the phone hears it was refused. */
async function deny(request: CloudDoc, name: string): Promise<void> {
  codes.forget(request.id);
  await refuse(request, translate("log_pairing_denied", { name }), "denied");
}

async function pair(ctx: SessionContext, request: CloudDoc, name: string, publicKey: string): Promise<void> {
  const os = nonEmptyText(request.data["os"], "unknown");
  // The host's list first: a cloud record without it would show a pairing that protects nothing.
  await pairDevice(request.id, name, os, publicKey);
  await writeDoc(`users/${ctx.user.uid}/trustedDevices/${request.id}`, { deviceName: name, os, pairedAt: serverTime() }, { merge: false });
  await updateDocument(request.path, { status: "verified" });
  window.setTimeout(() => void deleteDocument(request.path).catch(() => undefined), kDeleteVerifiedAfterMs);
  appendSystemLog(translate("log_device_paired", { name }));
  closePairingDialog();
  void refreshTrustedDevices();
}

async function checkCode(ctx: SessionContext, request: CloudDoc): Promise<void> {
  const { length, wrong } = codes.describe(request.id);
  console.log("[Pairing] Verifying code:", { storedLength: length, status: request.data["status"], failedAttempts: wrong });
  try {
    const outcome = codes.check(request.id, request.data["enteredCode"], request.data["publicKey"]);
    const name = nonEmptyText(request.data["deviceName"], "Mobile");
    switch (outcome.kind) {
      case "no-code":
        await updateDocument(request.path, failed);
        return;
      case "too-many":
        await updateDocument(request.path, { ...failed, codeReady: false });
        console.log("[Pairing] Code invalidated: too many failed attempts");
        return;
      case "tampered":
        closePairingDialog();
        await refuse(request, translate("log_pairing_tampered", { name }), "key-changed");
        return;
      case "limited":
        await showLimit(request, name, outcome.retryAt);
        return;
      case "expired": {
        await updateDocument(request.path, { ...failed, codeReady: true, codeCreatedAt: serverTime() });
        const key = request.data["publicKey"];
        const fingerprint = typeof key === "string" ? (await describeDeviceKey(key)).fingerprint : "";
        showPairingDialog(request.id, name, outcome.code, fingerprint, () => void deny(request, name));
        return;
      }
      case "verified":
        await pair(ctx, request, name, outcome.deviceKey);
        return;
      case "wrong":
        console.log(`[Pairing] Code mismatch (attempt ${outcome.attempt}/${kMaxWrongEntries})`);
        await updateDocument(request.path, failed);
        return;
    }
  } catch (err) {
    console.error("[Pairing] Verification error:", err);
    await updateDocument(request.path, failed).catch(() => undefined);
  }
}

export function startPairingListener(ctx: SessionContext): void {
  let queue: Promise<void> = Promise.resolve();
  const stop = watchQuery(
    `users/${ctx.user.uid}/pairingRequests`,
    {},
    (view) => {
      for (const change of view.changes) {
        const request = change.doc;
        queue = queue.then(async () => {
          if (!ctx.isCurrent()) return;
          if (change.type === "removed") {
            codes.forget(request.id);
            return;
          }
          // Decided in turn, after the earlier changes were handled: they may have issued a code.
          const action = pairingActionFor(request.data, ctx.desktopId, codes.has(request.id));
          if (action === "issue") await issueCode(request);
          else if (action === "check") await checkCode(ctx, request);
        });
      }
    },
    (err) => console.error("[Pairing] Listen error:", err),
  );
  sessionResources.track("pairingListener", stop);
}
