// The Actions section: reset session and clear conversation of the active project, each after the
// same question as the header buttons; a confirmed action closes the panel, a cancelled one leaves it.
import { closeSettingsPanel } from "../app/signOut";
import { translate } from "../i18n";
import { askConversationAction, type ConversationAction } from "../tabs/conversationButtons";
import { appendSystemLog, conversationFor } from "../view/conversation";

function note(text: string): void {
  const line = document.getElementById("settings-actions-note");
  if (line) line.textContent = text;
}

/** Without a project there is often no conversation to log into; the panel then says it itself. */
function reportNoProject(): void {
  const text = translate("log_no_project_path");
  appendSystemLog(text);
  note(conversationFor() ? "" : text);
}

async function run(action: ConversationAction): Promise<void> {
  note("");
  const projectId = window.vexloActiveProjectId;
  if (!projectId) {
    if (action === "reset") reportNoProject();
    return;
  }
  if (await askConversationAction(action, projectId)) closeSettingsPanel();
}

export function bindActionRows(): void {
  // The note answers the last click only; a panel opened again starts without it.
  document.getElementById("settings-btn")?.addEventListener("click", () => note(""));
  document.getElementById("settings-reset-session")?.addEventListener("click", () => void run("reset"));
  document.getElementById("settings-clear")?.addEventListener("click", () => void run("clear"));
}
