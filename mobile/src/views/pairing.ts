// Pairing this phone with a desktop: write the request, wait for the desktop's code, send what the
// user types, and show the outcome. The code itself only ever appears on the desktop.
import { canSign, deviceFingerprint, deviceKey } from "../deviceKey";
import { enterPairingCode, restartPairing, startPairing, watchPairing } from "../desktopsCloud";
import { millisOf as millis } from "../../../ui/src/logic/cloudValues";
import { cleanCode, readPairing, type PairingView } from "../desktopsModel";
import { el, errorText } from "../dom";
import { translate } from "../i18n";

const kMessages: Record<PairingView["step"], string> = {
  waiting: "phone_pair_waiting",
  "enter-code": "phone_pair_enter_code",
  checking: "phone_pair_checking",
  "wrong-code": "phone_pair_wrong_code",
  expired: "phone_pair_expired",
  "too-many": "phone_pair_too_many",
  limited: "phone_pair_limited",
  refused: "phone_pair_refused",
  verified: "phone_pair_verified",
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

  const nameInput = el("input", { attrs: { id: "pair-device-name", type: "text", value: translate("phone_pair_default_name"), maxlength: "60", "aria-label": translate("phone_pair_name") } });
  const start = el("button", { text: translate("phone_pair"), attrs: { id: "pair-start", type: "button" } });
  const message = el("p", { class: "hint", attrs: { id: "pair-status" } });
  const codeInput = el("input", {
    attrs: { id: "pair-code", type: "text", inputmode: "numeric", autocomplete: "one-time-code", maxlength: "7", placeholder: "000000", "aria-label": translate("phone_pair_code") },
  });
  const send = el("button", { text: translate("phone_pair_send"), attrs: { id: "pair-send", type: "button" } });
  const again = el("button", { class: "link", text: translate("phone_pair_again"), attrs: { id: "pair-again", type: "button" } });
  const codeRow = el("div", { class: "pair-code-row" }, codeInput, send);
  const fingerprint = el("p", { class: "hint", attrs: { id: "pair-fingerprint" } });

  const show = (view: PairingView): void => {
    message.textContent = translate(kMessages[view.step]);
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
      message.textContent = translate("phone_pair_no_key");
      message.className = "error";
      return;
    }
    start.disabled = true;
    deviceKey()
      .then(async (key) => {
        fingerprint.textContent = translate("phone_pair_fingerprint", { fingerprint: await deviceFingerprint() });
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
      message.textContent = translate("phone_pair_six_digits");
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
