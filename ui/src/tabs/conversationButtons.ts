// Compact, reset-session and clear-conversation buttons of the main header and of panels, and the
// main pins button.
import { page } from "../app/pageState";
import { translate } from "../i18n";
import { showConfirmDialog } from "../widgets/dialog";
import { viewActions } from "./viewActions";

export type ConversationAction = "compact" | "reset" | "clear";

// The confirming button is named after the action; the two that lose something look like it.
const kQuestions: Record<ConversationAction, { message: string; title: string; danger: boolean }> = {
  compact: { message: "confirm_compact_context", title: "compact_context", danger: false },
  reset: { message: "confirm_reset_session", title: "settings_reset_session", danger: true },
  clear: { message: "confirm_clear_conversation", title: "settings_clear_conversation", danger: true },
};

/**
 * Asks first; does nothing without a project or while the project runs. True once the question was
 * confirmed and the action ran.
 */
export async function askConversationAction(action: ConversationAction, projectId: string | null): Promise<boolean> {
  if (!projectId || page.runningProjects.has(projectId)) return false;
  const q = kQuestions[action];
  if (!(await showConfirmDialog(translate(q.message), { title: translate(q.title), confirmText: translate(q.title), danger: q.danger }))) return false;
  if (page.runningProjects.has(projectId)) return false;
  if (action === "compact") await viewActions.compactConversation(projectId);
  else if (action === "reset") await viewActions.resetSession(projectId);
  else await viewActions.clearConversation(projectId);
  return true;
}

export function bindMainHeaderButtons(): void {
  const on = (id: string, action: ConversationAction): void => {
    document.getElementById(id)?.addEventListener("click", () => void askConversationAction(action, window.vexloActiveProjectId));
  };
  on("main-compact-btn", "compact");
  on("main-reset-btn", "reset");
  on("main-clear-btn", "clear");
  document.getElementById("main-pins-btn")?.addEventListener("click", () => {
    document.getElementById("main-pins-sheet")?.classList.toggle("visible");
  });
  document.querySelector("#main-pins-sheet .pins-sheet-header")?.addEventListener("click", () => {
    document.getElementById("main-pins-sheet")?.classList.toggle("collapsed");
  });
}
