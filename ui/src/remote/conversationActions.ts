// Compact, reset session and clear conversation. None of them acts while the project runs.
import { page } from "../app/pageState";
import { serverTime } from "../cloud/documents";
import { addDocument, updateDocument } from "../cloud/writes";
import { errorText } from "../host/bridge";
import { translate } from "../i18n";
import { appendSystemLog } from "../view/conversation";
import { resetCharCount } from "./conversationSize";
import { isProjectRunning, queuePrompt } from "./pipeline";
import { markSent } from "./sentTexts";
import { deleteAllMessages } from "./trimming";

const logError = (projectId: string, err: unknown): void =>
  appendSystemLog(translate("log_error", { error: errorText(err) }), projectId);

function emptyView(projectId: string): void {
  window.vexloTabState.get(projectId)?.conversationEl.replaceChildren();
}

/** Asks Claude Code to summarise the session ("/compact"), as if typed on the desktop. */
export async function compactConversation(projectId: string): Promise<void> {
  if (isProjectRunning(projectId)) return;
  const folder = page.projectMap.get(projectId)?.path;
  if (!folder) {
    appendSystemLog(translate("log_no_project_path"), projectId);
    return;
  }
  try {
    markSent(projectId, "/compact");
    await addDocument(`projects/${projectId}/messages`, {
      role: "user",
      type: "text",
      text: "/compact",
      time: serverTime(),
      source: "desktop",
    });
    appendSystemLog(translate("log_compact_sent"), projectId);
    queuePrompt(projectId, "/compact", "desktop", folder, undefined, undefined, { reset: true }, { shown: null });
  } catch (err) {
    logError(projectId, err);
  }
}

async function clearMessages(projectId: string): Promise<void> {
  await deleteAllMessages(projectId);
  emptyView(projectId);
}

export async function clearConversation(projectId: string): Promise<void> {
  if (isProjectRunning(projectId)) return;
  try {
    await clearMessages(projectId);
    appendSystemLog(translate("log_conversation_cleared"), projectId);
    resetCharCount(projectId);
  } catch (err) {
    logError(projectId, err);
  }
}

/** Claude starts a fresh session next time; the conversation goes too. */
export async function resetSession(projectId: string | null): Promise<void> {
  if (!projectId || !page.projectMap.has(projectId)) {
    appendSystemLog(translate("log_no_project_path"));
    return;
  }
  if (isProjectRunning(projectId)) return;
  try {
    const entry = page.projectMap.get(projectId);
    if (entry) entry.sessionId = null;
    await updateDocument(`projects/${projectId}`, { sessionId: null });
    await clearMessages(projectId);
    appendSystemLog(translate("log_session_reset"), projectId);
    resetCharCount(projectId);
  } catch (err) {
    logError(projectId, err);
  }
}
