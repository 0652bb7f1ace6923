// The main composer: keys, paste, attach, drop, model toggle, send and stop, and Escape page-wide.
import "../styles/composer.css";
import { page } from "../app/pageState";
import { panelFor } from "../view/panelParts";
import { cycleModel, redrawModelToggle } from "./modelToggle";
import { onPaste } from "./paste";
import { confirmStop, onSendButton, sendFrom, type ComposerParts } from "./send";
import { setSendButtonMode } from "./sendButton";
import { attachMainFile, bindDropHandling, mainStagedFile, unstageMainFile } from "./staging";
import { fitTextArea, kMainInputMaxHeight } from "./textArea";

/** Escape asks to stop the run of the focused panel's project, else of the active project. */
function onEscape(e: KeyboardEvent): void {
  if (e.key !== "Escape" || document.getElementById("dialog-overlay")?.classList.contains("open")) return;
  const focused = document.activeElement;
  const column = focused instanceof HTMLTextAreaElement && focused.classList.contains("panel-input") ? focused.closest<HTMLElement>(".panel-column") : null;
  const panelProject = column?.dataset["projectId"];
  if (panelProject && panelFor(panelProject) && page.runningProjects.has(panelProject)) {
    void confirmStop(panelProject);
    return;
  }
  const active = window.vexloActiveProjectId;
  if (active && page.runningProjects.has(active)) void confirmStop(active);
}

export function bindMainComposer(): void {
  const input = document.getElementById("prompt-input") as HTMLTextAreaElement | null;
  const button = document.getElementById("send-btn") as HTMLButtonElement | null;
  if (!input || !button) return;
  const composer: ComposerParts = {
    projectId: () => window.vexloActiveProjectId,
    input,
    button,
    staged: mainStagedFile,
    unstage: unstageMainFile,
    resetHeight: () => fitTextArea(input, kMainInputMaxHeight, false),
  };
  input.addEventListener("input", () => fitTextArea(input, kMainInputMaxHeight));
  input.addEventListener("keydown", (e) => {
    if (e.isComposing) return;
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      void sendFrom(composer);
    } else if (e.key === "Tab") {
      e.preventDefault();
      cycleModel();
    }
  });
  input.addEventListener("paste", (e) => onPaste(input, e));
  button.addEventListener("click", () => onSendButton(composer));
  document.getElementById("attach-btn")?.addEventListener("click", () => void attachMainFile());
  document.getElementById("model-toggle-btn")?.addEventListener("click", cycleModel);
  document.addEventListener("keydown", onEscape);
  bindDropHandling();
  redrawModelToggle();
  setSendButtonMode("send", null);
}
