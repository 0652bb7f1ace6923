// The phone's prompt box: text, one staged file, Send. Calls `send` and keeps the input when it fails.
// The text typed so far is kept per project (in this browser), so leaving a conversation loses nothing.
import { el, errorText } from "../dom";
import { translate } from "../i18n";

export interface Composer {
  element: HTMLElement;
  setBusy(busy: boolean): void;
  dispose(): void;
}

const draftKey = (projectId: string): string => `vexlo-phone-draft:${projectId}`;

function readDraft(projectId: string): string {
  try {
    return localStorage.getItem(draftKey(projectId)) ?? "";
  } catch {
    return "";
  }
}

function writeDraft(projectId: string, text: string): void {
  try {
    if (text) localStorage.setItem(draftKey(projectId), text);
    else localStorage.removeItem(draftKey(projectId));
  } catch {
    // Storage refused (a private mode): the draft lasts while the screen is open.
  }
}

export function composer(projectId: string, send: (text: string, file: File | null) => Promise<void>): Composer {
  const input = el("textarea", { attrs: { id: "prompt-input", rows: "1", placeholder: translate("phone_message_placeholder"), "aria-label": translate("phone_message_label") } });
  const fileInput = el("input", { attrs: { id: "file-input", type: "file", hidden: "" } });
  const attach = el("button", { class: "icon", text: "📎", attrs: { id: "attach-button", type: "button", "aria-label": translate("phone_attach") } });
  const sendButton = el("button", { class: "send", text: translate("phone_send"), attrs: { id: "send-button", type: "submit" } });
  const staged = el("div", { class: "staged", attrs: { id: "staged-file", hidden: "" } });
  const error = el("p", { class: "error", attrs: { id: "send-error", role: "alert" } });
  let file: File | null = null;
  let sending = false;

  const showStaged = (): void => {
    staged.hidden = !file;
    if (!file) return staged.replaceChildren();
    const remove = el("button", { class: "icon", text: "✕", attrs: { type: "button", "aria-label": translate("phone_remove_file") } });
    remove.addEventListener("click", () => {
      file = null;
      fileInput.value = "";
      showStaged();
    });
    staged.replaceChildren(el("span", { text: `📎 ${file.name}` }), remove);
  };

  attach.addEventListener("click", () => fileInput.click());
  fileInput.addEventListener("change", () => {
    file = fileInput.files?.[0] ?? null;
    showStaged();
  });
  const fit = (): void => {
    input.style.height = "auto";
    input.style.height = `${Math.min(input.scrollHeight, 160)}px`;
  };
  input.value = readDraft(projectId);
  input.addEventListener("input", () => {
    fit();
    writeDraft(projectId, input.value);
  });

  const form = el("form", { class: "composer" }, staged, el("div", { class: "row" }, attach, input, sendButton), error, fileInput);
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const text = input.value.trim();
    if (sending || (!text && !file)) return;
    sending = true;
    sendButton.disabled = true;
    error.textContent = "";
    const sentFile = file;
    send(text, sentFile)
      .then(() => {
        if (input.value.trim() === text) {
          input.value = "";
          writeDraft(projectId, "");
        }
        input.style.height = "auto";
        if (file === sentFile) file = null;
        fileInput.value = "";
        showStaged();
      })
      .catch((e: unknown) => (error.textContent = translate("phone_send_failed", { error: errorText(e) })))
      .finally(() => {
        sending = false;
        sendButton.disabled = false;
      });
  });

  return {
    element: form,
    setBusy(busy: boolean) {
      sendButton.textContent = translate(busy ? "phone_queue" : "phone_send");
    },
    dispose() {
      writeDraft(projectId, input.value);
    },
  };
}
