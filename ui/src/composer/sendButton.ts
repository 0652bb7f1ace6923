// Send and stop looks of a composer's button.
import { translate } from "../i18n";
import { panelFor } from "../view/panelParts";

export type SendButtonMode = "send" | "stop";

export function applySendButtonMode(button: HTMLButtonElement, mode: SendButtonMode): void {
  const key = mode === "stop" ? "input_stop" : "input_send";
  // The key goes along, so that a change of language relabels the button in its current mode.
  button.setAttribute("data-i18n", key);
  button.textContent = translate(key);
  button.classList.toggle("stop-mode", mode === "stop");
  // The button's word is short; its name says what it does to the run.
  const name = mode === "stop" ? "action_stop_task" : "input_send";
  button.setAttribute("data-i18n-title", name);
  button.setAttribute("data-i18n-aria-label", name);
  button.title = translate(name);
  button.setAttribute("aria-label", translate(name));
  button.disabled = false;
}

/** A detached project's panel button, else the main button for the active project (or none named). */
export function setSendButtonMode(mode: SendButtonMode, projectId?: string | null): void {
  const panel = panelFor(projectId);
  if (panel) {
    applySendButtonMode(panel.sendBtn, mode);
    return;
  }
  if (projectId && projectId !== window.vexloActiveProjectId) return;
  const button = document.getElementById("send-btn") as HTMLButtonElement | null;
  if (button) applySendButtonMode(button, mode);
}
