// The pairing dialog in the shared dialog window: one at a time, a newer code replaces the one shown,
// and a successful pairing closes it (but never a different dialog that took the window over since).
import { translate } from "../i18n";

// The code element of the dialog shown; once another dialog replaced the body it is no longer connected.
let shownCode: HTMLElement | null = null;

function part(id: string): HTMLElement | null {
  return document.getElementById(id);
}

export function showPairingDialog(requestId: string, deviceName: string, code: string): void {
  const overlay = part("dialog-overlay");
  const title = part("dialog-title");
  const body = part("dialog-body");
  const actions = part("dialog-actions");
  if (!overlay || !title || !body || !actions) return;
  title.textContent = translate("pairing_dialog_title");
  const requesting = document.createElement("div");
  requesting.className = "dialog-message";
  requesting.textContent = translate("pairing_device_requesting", { name: deviceName });
  const label = document.createElement("div");
  label.className = "dialog-message";
  label.textContent = translate("pairing_code_label");
  const digits = document.createElement("div");
  digits.className = "pairing-code";
  digits.textContent = code;
  const note = document.createElement("div");
  note.className = "pairing-note";
  note.textContent = translate("pairing_code_expires");
  digits.dataset["request"] = requestId;
  body.replaceChildren(requesting, label, digits, note);
  const close = document.createElement("button");
  close.className = "settings-btn settings-btn-primary";
  close.textContent = translate("pairing_close");
  close.addEventListener("click", () => closePairingDialog());
  actions.replaceChildren(close);
  overlay.classList.add("open");
  shownCode = digits;
}

/** Closes the pairing dialog if it is still the one in the window. */
export function closePairingDialog(): void {
  if (shownCode?.isConnected) part("dialog-overlay")?.classList.remove("open");
  shownCode = null;
}
