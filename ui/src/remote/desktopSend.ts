// The desktop composer's send: the bubble, the message document the phones see, and the queued
// prompt. The echo of the document in this desktop's own listener is recognised and not run again.
import { page } from "../app/pageState";
import { serverTime } from "../cloud/documents";
import { addDocument, addDocumentNow } from "../cloud/writes";
import { errorText } from "../host/bridge";
import { translate } from "../i18n";
import { substituteAnswerNumbers } from "../logic/answerNumbers";
import { isImageFileName } from "../logic/fileNames";
import { readMessage } from "../logic/messageIntake";
import type { StagedFile } from "../tabs/viewActions";
import { appendSystemLog, appendUserMessage } from "../view/conversation";
import { addToCharCount } from "./conversationSize";
import { intakeHooks } from "./intakeHooks";
import { queuePrompt } from "./pipeline";
import { markSent, unmarkSent } from "./sentTexts";

function teamFields(): Record<string, unknown> {
  const user = page.currentUser;
  const uid = user?.uid ?? "";
  const senderName = user?.displayName || user?.email.split("@")[0] || "User";
  return { senderUid: uid, senderName, readBy: [uid] };
}

/** Hands a desktop prompt over: resolves once the prompt is queued (a team message: once stored). */
export async function sendFromDesktop(projectId: string, text: string, attachment: StagedFile | null): Promise<void> {
  const project = page.projectMap.get(projectId);
  const folder = project?.path;
  if (!project || !folder) {
    appendSystemLog(translate("log_no_project_path"), projectId);
    return;
  }
  const team = project.teamMode;
  const doc: Record<string, unknown> = {
    role: "user",
    text,
    time: serverTime(),
    source: team ? "team_chat" : "desktop",
    ...(team ? teamFields() : {}),
  };
  const sentKey = attachment ? text || attachment.name : text;
  // What the person sees of the prompt: the file's name, never the note that tells Claude to read it.
  const shown = attachment ? (text ? `[📎 ${attachment.name}] ${text}` : `[📎 ${attachment.name}]`) : text;
  if (attachment) {
    appendUserMessage(shown, projectId);
    doc["type"] = isImageFileName(attachment.name) ? "image" : "file";
    doc["imageName"] = attachment.name;
  } else {
    doc["type"] = "text";
    if (team) addToCharCount(projectId, text.length, "desktop send");
    else appendUserMessage(text, projectId);
  }
  markSent(projectId, sentKey);
  const failed = (err: unknown): void => {
    unmarkSent(projectId, sentKey);
    appendSystemLog(translate("log_send_failed", { error: errorText(err) }), projectId);
  };
  if (team) {
    let messagePath: string;
    try {
      messagePath = await addDocument(`projects/${projectId}/messages`, doc);
    } catch (err) {
      failed(err);
      return;
    }
    // Shown once stored, with its id: the owner can adopt it, and the others' read marks count down.
    if (!attachment) intakeHooks.showTeamMessage(projectId, readMessage(messagePath.slice(messagePath.lastIndexOf("/") + 1), doc), text, false);
    return;
  }
  // The prompt runs at once, also while the cloud is out of reach; its document follows when it can.
  try {
    addDocumentNow(`projects/${projectId}/messages`, doc).written.catch(failed);
  } catch (err) {
    failed(err);
    return;
  }
  if (attachment) {
    queuePrompt(projectId, text, "desktop", folder, undefined, undefined, undefined, { attachmentPath: attachment.path, shown });
    return;
  }
  const substituted = substituteAnswerNumbers(text, window._lastQuestionOptions);
  if (substituted.replaced) window._lastQuestionOptions = null;
  queuePrompt(projectId, substituted.text, "desktop", folder, undefined, undefined, { reset: false, add: text.length }, { shown });
}
