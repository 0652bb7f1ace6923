// A detached panel's composer: Enter sends, Shift+Enter breaks the line, the clip stages a file in
// the panel. Pastes are the browser's own.
import { errorText } from "../host/bridge";
import { baseName } from "../logic/composerRules";
import type { PanelParts } from "../view/panelParts";
import { onSendButton, sendFrom, type ComposerParts } from "./send";
import { pickOneFile } from "./staging";
import { fitTextArea, kPanelInputMaxHeight } from "./textArea";

function unstage(parts: PanelParts): void {
  parts.stagedFile = null;
  parts.stagedName.textContent = "";
  parts.stagedPreview.classList.remove("active");
}

export function bindPanelComposer(projectId: string, parts: PanelParts, attachBtn: HTMLElement, clearBtn: HTMLElement): void {
  const composer: ComposerParts = {
    projectId: () => projectId,
    input: parts.input,
    button: parts.sendBtn,
    staged: () => parts.stagedFile,
    unstage: () => unstage(parts),
    resetHeight: () => fitTextArea(parts.input, kPanelInputMaxHeight, false),
  };
  parts.input.addEventListener("input", () => fitTextArea(parts.input, kPanelInputMaxHeight));
  parts.input.addEventListener("keydown", (e) => {
    if (e.key === "Enter" && !e.shiftKey && !e.isComposing) {
      e.preventDefault();
      void sendFrom(composer);
    }
  });
  parts.sendBtn.addEventListener("click", () => onSendButton(composer));
  attachBtn.addEventListener("click", () => {
    pickOneFile()
      .then((path) => {
        if (!path) return;
        parts.stagedFile = { name: baseName(path), path };
        parts.stagedName.textContent = `📎 ${parts.stagedFile.name}`;
        parts.stagedPreview.classList.add("active");
      })
      .catch((err: unknown) => console.error("Panel file dialog error:", errorText(err)));
  });
  clearBtn.addEventListener("click", () => unstage(parts));
}
