// Pairing this phone with a desktop: write the request, wait for the desktop's code, send what the
// user types, and show the outcome. The code itself only ever appears on the desktop.
import { canSign, deviceFingerprint, deviceKey } from "../deviceKey";
import { enterPairingCode, restartPairing, startPairing, watchPairing } from "../desktopsCloud";
import { millisOf as millis } from "../../../ui/src/logic/cloudValues";
import { cleanCode, readPairing, type PairingView } from "../desktopsModel";
import { el, errorText } from "../dom";

const kMessages: Record<PairingView["step"], string> = {
  waiting: "Waiting for the desktop…",
  "enter-code": "Enter the code shown on your desktop.",
  checking: "Checking the code…",
  "wrong-code": "Wrong code. Try again.",
  expired: "The code expired. Enter the new code shown on your desktop.",
  "too-many": "Too many wrong codes. Start over to get a new code.",
  limited: "Too many pairing codes for now. Try again in an hour.",
  refused: "The desktop refused this phone's key. Start over.",
  verified: "Paired. This phone is now a trusted device.",
};

function phoneOs(): string {
  const ua = navigator.userAgent;
  if (/Android/i.test(ua)) return "android";
  if (/iPhone|iPad|iPod/i.test(ua)) return "ios";
  return "web";
}

export function pairingPanel(desktopId: string): { element: HTMLElement; dispose: () => void } {
  let stop: (() => void) | null = null;
  let requestId: string | null = null;
  let submittedCodeAt: number | null = null;
  let currentCodeAt: number | null = null;
  let verified = false;

  const nameInput = el("input", { attrs: { id: "pair-device-name", type: "text", value: "My phone", maxlength: "60" } });
  const start = el("button", { text: "Pair", attrs: { id: "pair-start", type: "button" } });
  const message = el("p", { class: "hint", attrs: { id: "pair-status" } });
  const codeInput = el("input", {
    attrs: { id: "pair-code", type: "text", inputmode: "numeric", autocomplete: "one-time-code", maxlength: "7", placeholder: "000000" },
  });
  const send = el("button", { text: "Send code", attrs: { id: "pair-send", type: "button" } });
  const again = el("button", { class: "link", text: "Start over", attrs: { id: "pair-again", type: "button" } });
  const codeRow = el("div", { class: "pair-code-row" }, codeInput, send);
  const fingerprint = el("p", { class: "hint", attrs: { id: "pair-fingerprint" } });

  const show = (view: PairingView): void => {
    message.textContent = kMessages[view.step];
    message.className = view.step === "verified" ? "ok" : view.step === "wrong-code" || view.step === "too-many" ? "error" : "hint";
    const canType = view.step === "enter-code" || view.step === "wrong-code" || view.step === "expired";
    codeRow.hidden = !canType;
    again.hidden = view.step !== "too-many" && view.step !== "limited" && view.step !== "refused";
    start.hidden = requestId !== null;
    nameInput.hidden = requestId !== null;
    if (canType) codeInput.focus();
  };

  start.addEventListener("click", () => {
    if (!canSign()) {
      message.textContent = "This browser cannot make a device key: open the phone client over HTTPS.";
      message.className = "error";
      return;
    }
    start.disabled = true;
    deviceKey()
      .then(async (key) => {
        fingerprint.textContent = `This phone's key: ${await deviceFingerprint()} (the desktop shows the same)`;
        return startPairing(desktopId, nameInput.value.trim() || "Mobile", phoneOs(), key.publicKey);
      })
      .then((id) => {
        requestId = id;
        show({ step: "waiting" });
        stop = watchPairing(
          id,
          (data) => {
            if (data?.["status"] === "verified") verified = true;
            currentCodeAt = millis(data?.["codeCreatedAt"]);
            show(readPairing(data, submittedCodeAt, verified));
          },
          (e) => (message.textContent = e.message),
        );
      })
      .catch((e: unknown) => {
        start.disabled = false;
        message.textContent = errorText(e);
      });
  });

  const submit = (): void => {
    const code = cleanCode(codeInput.value);
    if (!requestId) return;
    if (!code) {
      message.textContent = "The code has six digits.";
      message.className = "error";
      return;
    }
    submittedCodeAt = currentCodeAt;
    codeInput.value = "";
    deviceKey()
      .then((key) => enterPairingCode(requestId ?? "", code, key.publicKey))
      .catch((e: unknown) => (message.textContent = errorText(e)));
  };
  send.addEventListener("click", submit);
  codeInput.addEventListener("keydown", (e) => {
    if (e.key === "Enter") submit();
  });
  again.addEventListener("click", () => {
    if (requestId) restartPairing(requestId).catch((e: unknown) => (message.textContent = errorText(e)));
  });

  codeRow.hidden = true;
  again.hidden = true;
  const element = el("div", { class: "pairing" }, nameInput, start, message, fingerprint, codeRow, again);
  return { element, dispose: () => stop?.() };
}
