// Sending and stopping, shared by the main composer and the panels' composers.
import { page } from "../app/pageState";
import { errorText } from "../host/bridge";
import { translate } from "../i18n";
import { viewActions, type StagedFile } from "../tabs/viewActions";
import { appendSystemLog } from "../view/conversation";
import { showConfirmDialog } from "../widgets/dialog";

export interface ComposerParts {
  projectId: () => string | null;
  input: HTMLTextAreaElement;
  button: HTMLButtonElement;
  staged: () => StagedFile | null;
  unstage: () => void;
  resetHeight: () => void;
}

/** Checks and hands over the prompt; the button is enabled again however the hand-over ends. */
export async function sendFrom(parts: ComposerParts): Promise<void> {
  const projectId = parts.projectId();
  const text = parts.input.value.trim();
  const attachment = parts.staged();
  if (!projectId || (text === "" && !attachment)) return;
  if (!page.projectMap.get(projectId)?.path) {
    appendSystemLog(translate("log_no_project_path"), projectId);
    return;
  }
  parts.button.disabled = true;
  parts.input.value = "";
  parts.resetHeight();
  if (attachment) parts.unstage();
  try {
    await viewActions.sendFromDesktop(projectId, text, attachment);
  } catch (err) {
    // The send path reports its own failures; this only keeps an unexpected one visible.
    console.error("[composer] Send failed:", errorText(err));
  } finally {
    parts.button.disabled = false;
    parts.input.focus();
  }
}

/** Asks, then stops the project's run. */
export async function confirmStop(projectId: string): Promise<void> {
  const ok = await showConfirmDialog(translate("confirm_stop"), {
    title: translate("input_stop"),
    confirmText: translate("action_stop_task"),
    danger: true,
  });
  if (ok && page.runningProjects.has(projectId)) await viewActions.stopProject(projectId);
}

/** A click on a send button: stop while its project runs, otherwise send. */
export function onSendButton(parts: ComposerParts): void {
  const projectId = parts.projectId();
  if (projectId && page.runningProjects.has(projectId)) void confirmStop(projectId);
  else void sendFrom(parts);
}
