// The desktop's half of the pairing handshake: issues a code for each new request, shows it, and checks
// what the phone typed. Changes are handled one after another in snapshot order. A code is never
// written anywhere but the dialog: not to the cloud, not to the console.
import { sessionResources, type SessionContext } from "../app/sessionHooks";
import { serverTime, writeDoc } from "../cloud/documents";
import { watchQuery, type CloudDoc } from "../cloud/queries";
import { deleteDocument, updateDocument } from "../cloud/writes";
import { translate } from "../i18n";
import { kMaxWrongEntries, PairingCodes, pairingActionFor } from "../logic/pairingCodes";
import { appendSystemLog } from "../view/conversation";
import { closePairingDialog, showPairingDialog } from "./pairingDialog";

const kDeleteVerifiedAfterMs = 3_000;

function random32(): number {
  return crypto.getRandomValues(new Uint32Array(1))[0] ?? 0;
}

const codes = new PairingCodes(random32, () => Date.now());

const nonEmptyText = (value: unknown, fallback: string): string => (typeof value === "string" && value.trim() ? value : fallback);

async function issueCode(request: CloudDoc): Promise<void> {
  const name = nonEmptyText(request.data["deviceName"], "Mobile");
  appendSystemLog(translate("log_pairing_request", { name }));
  const code = codes.issue(request.id);
  try {
    await updateDocument(request.path, { codeReady: true, codeCreatedAt: serverTime() });
  } catch {
    return;
  }
  showPairingDialog(request.id, name, code);
}

async function checkCode(ctx: SessionContext, request: CloudDoc): Promise<void> {
  const { length, wrong } = codes.describe(request.id);
  console.log("[Pairing] Verifying code:", { storedLength: length, status: request.data["status"], failedAttempts: wrong });
  const failed = { status: "failed", enteredCode: null };
  try {
    const outcome = codes.check(request.id, request.data["enteredCode"]);
    const name = nonEmptyText(request.data["deviceName"], "Mobile");
    switch (outcome.kind) {
      case "no-code":
        await updateDocument(request.path, failed);
        return;
      case "too-many":
        await updateDocument(request.path, { ...failed, codeReady: false });
        console.log("[Pairing] Code invalidated: too many failed attempts");
        return;
      case "expired":
        await updateDocument(request.path, { ...failed, codeReady: true, codeCreatedAt: serverTime() });
        showPairingDialog(request.id, name, outcome.code);
        return;
      case "verified":
        await writeDoc(
          `users/${ctx.user.uid}/trustedDevices/${request.id}`,
          { deviceName: name, os: nonEmptyText(request.data["os"], "unknown"), pairedAt: serverTime() },
          { merge: false },
        );
        await updateDocument(request.path, { status: "verified" });
        window.setTimeout(() => void deleteDocument(request.path).catch(() => undefined), kDeleteVerifiedAfterMs);
        appendSystemLog(translate("log_device_paired", { name }));
        closePairingDialog();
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
