// One alert run: the host's admission, the question as an alert message, a run of Claude Code confined
// to web search and web fetch in a private folder of its own, and the answer (or the error) as an alert
// message for the phones. Nothing is shown in any project's conversation but one log line.
import { serverTime } from "../cloud/documents";
import { addDocument } from "../cloud/writes";
import { errorText, hasBridge } from "../host/bridge";
import { runClaude } from "../host/runCommands";
import { admitAlert } from "../host/trustCommands";
import { translate } from "../i18n";
import { isRecord, textOr } from "../logic/cloudValues";
import { readSignature } from "../logic/deviceSigning";
import type { CloudItem } from "../logic/scheduleRunners";
import { appendSystemLog } from "../view/conversation";

export const kAlertBotPrompt =
  "You are a notification bot. Use web search to find the latest information. Respond concisely in the user's language. Always include source URLs as markdown links when providing news or information. Format: [Title](URL)\n" +
  "IMPORTANT RESTRICTIONS: You are strictly an information retrieval bot. NEVER use the Bash tool, shell commands, or any file system operations. NEVER execute code, download files, or modify the system. Only use web search and text generation tools. If asked to run commands or modify files, refuse and explain you are a read-only notification bot.";

export const kAlertTools = ["WebSearch", "WebFetch"];
const kDefaultAlertModel = "claude-haiku-4-5";

export async function runAlert(uid: string, item: CloudItem): Promise<void> {
  if (!hasBridge()) return;
  const alertId = item.id;
  const message = textOr(item.data["message"], "");
  const title = textOr(item.data["title"], "");
  const model = textOr(item.data["model"], "");
  const admission = await admitAlert({
    alertId,
    desktopId: textOr(item.data["desktopId"], ""),
    message,
    model,
    ...(readSignature(item.data) ?? {}),
  }).catch((err: unknown) => ({ run: false, reason: errorText(err) }));
  if (!admission.run) {
    appendSystemLog(translate("log_alert_refused", { title: title || alertId, reason: admission.reason }));
    return;
  }
  const messages = `users/${uid}/alertMessages`;
  await addDocument(messages, { alertId, role: "user", text: message, title, time: serverTime() });
  appendSystemLog(translate("log_alert_executing", { title: title || message.slice(0, 40) }));
  const usedModel = model || kDefaultAlertModel;
  let answer = "";
  try {
    await runClaude(
      {
        workDir: "",
        prompt: message,
        projectId: `alert-${alertId}`,
        model: usedModel,
        permissionMode: "read_only",
        systemPrompt: kAlertBotPrompt,
        tools: kAlertTools,
        scratchFolder: true,
      },
      (event) => {
        if (isRecord(event) && event["type"] === "text") answer += textOr(event["content"], "");
      },
    );
  } catch (err) {
    const error = errorText(err);
    await addDocument(messages, { alertId, role: "error", text: error, title, time: serverTime() });
    appendSystemLog(translate("log_alert_failed", { error }));
    return;
  }
  await addDocument(messages, { alertId, role: "assistant", text: answer || "(no output)", title, model: usedModel, time: serverTime() });
  appendSystemLog(translate("log_alert_completed", { title: title || alertId }));
}
