// The pairing dialog in the shared dialog window: one at a time, a newer code replaces the one shown,
// and a successful pairing closes it (but never a different dialog that took the window over since).
import { translate } from "../i18n";

// The code element of the dialog shown; once another dialog replaced the body it is no longer connected.
let shownCode: HTMLElement | null = null;

function part(id: string): HTMLElement | null {
  return document.getElementById(id);
}

function line(className: string, text: string): HTMLElement {
  const div = document.createElement("div");
  div.className = className;
  div.textContent = text;
  return div;
}

function open(requestId: string, lines: HTMLElement[], main: HTMLElement, onDeny?: () => void): void {
  const overlay = part("dialog-overlay");
  const title = part("dialog-title");
  const body = part("dialog-body");
  const actions = part("dialog-actions");
  if (!overlay || !title || !body || !actions) return;
  title.textContent = translate("pairing_dialog_title");
  main.dataset["request"] = requestId;
  body.replaceChildren(...lines);
  const close = document.createElement("button");
  close.className = "settings-btn settings-btn-primary";
  close.textContent = translate("pairing_close");
  close.addEventListener("click", () => closePairingDialog());
  actions.replaceChildren(close);
  if (onDeny) {
    // Refusing is as easy as ignoring: the phone is told, and the code stops working at once.
    const deny = document.createElement("button");
    deny.className = "settings-btn settings-btn-danger pairing-deny";
    deny.textContent = translate("pairing_deny");
    deny.addEventListener("click", () => {
      closePairingDialog();
      onDeny();
    });
    actions.prepend(deny);
  }
  overlay.classList.add("open");
  shownCode = main;
}

/** The code, with the device key's fingerprint so the person can compare it with the phone's. */
export function showPairingDialog(
  requestId: string,
  deviceName: string,
  code: string,
  fingerprint: string,
  onDeny?: () => void,
): void {
  const digits = line("pairing-code", code);
  digits.setAttribute("aria-label", translate("pairing_code_spoken", { digits: code.split("").join(" ") }));
  open(
    requestId,
    [
      line("dialog-message", translate("pairing_device_requesting", { name: deviceName })),
      line("dialog-message", translate("pairing_code_label")),
      digits,
      line("dialog-message pairing-what-to-do", translate("pairing_type_on_phone", { name: deviceName })),
      line("pairing-note", translate("pairing_code_expires")),
      line("pairing-fingerprint", translate("pairing_device_key", { fingerprint })),
    ],
    digits,
    onDeny,
  );
}

/** No code: the request asked for more codes than the limits allow. */
export function showPairingLimitDialog(requestId: string, deviceName: string, minutes: number): void {
  const message = line("dialog-message pairing-limit", translate("pairing_limit_reached", { name: deviceName, minutes }));
  open(requestId, [message], message);
}

/** Closes the pairing dialog if it is still the one in the window. */
export function closePairingDialog(): void {
  if (shownCode?.isConnected) part("dialog-overlay")?.classList.remove("open");
  shownCode = null;
}
