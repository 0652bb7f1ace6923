// `listenToProject`: one listener per project on its newest 50 messages. The first snapshot restores
// the conversation and runs nothing; later additions are shown, and mobile prompts queued once.
import { page } from "../app/pageState";
import { watchQuery, type QueryView } from "../cloud/queries";
import { errorText } from "../host/bridge";
import { translate } from "../i18n";
import {
  attachmentPrompt,
  decideLaterMessage,
  planRestore,
  readMessage,
  type Decision,
  type ListenerMemory,
  type SizeChange,
} from "../logic/messageIntake";
import { appendAssistantText, appendDivider, appendSystemLog, appendSystemMessage, appendUserMessage, createAssistantContainer } from "../view/conversation";
import { downloadAttachment } from "./attachments";
import { addToCharCount, resetCharCount, setCharCount } from "./conversationSize";
import { intakeHooks } from "./intakeHooks";
import { isProjectRunning, queuePrompt } from "./pipeline";

const kRetryDelayMs = 3000;

/** Project id to the stop operation of its message listener. */
const listeners = new Map<string, () => void>();

const id8 = (projectId: string): string => projectId.slice(0, 8);

function applySize(projectId: string, size: SizeChange): void {
  if (size.reset) resetCharCount(projectId);
  else if (size.add > 0) addToCharCount(projectId, size.add, "mobile");
}

function restore(projectId: string, view: QueryView, memory: ListenerMemory): void {
  const messages = view.docs.map((d) => readMessage(d.id, d.data));
  const plan = planRestore(messages);
  const team = page.projectMap.get(projectId)?.teamMode === true;
  for (const item of plan.items) {
    if (item.kind === "divider") appendDivider(projectId);
    else if (item.kind === "system") appendSystemMessage(item.text, projectId);
    else if (item.kind === "user") {
      if (team) intakeHooks.showTeamMessage(projectId, item.msg, item.text, true);
      else appendUserMessage(item.text, projectId);
    } else appendAssistantText(createAssistantContainer(projectId), item.text, projectId);
  }
  for (const m of messages) memory.seen.add(m.id);
  memory.lastProcessedTime = plan.lastProcessedTime;
  setCharCount(projectId, plan.charCount);
  console.info(`[charCount] initial snapshot → ${plan.charCount} (${id8(projectId)})`);
  console.info(
    `[listenToProject] ${id8(projectId)} initial snapshot: ${messages.length} docs, restored ${plan.items.length}, lastProcessedTime=${plan.lastProcessedTime ?? "null"}`,
  );
}

function act(projectId: string, folder: string, decision: Decision): void {
  const log = (text: string): void => appendSystemLog(text, projectId);
  switch (decision.kind) {
    case "skip":
      console.info(`[listenToProject] ${id8(projectId)} skipped: ${decision.reason}`);
      if (decision.reason.startsWith("team_command rejected")) console.warn(`[listenToProject] ${id8(projectId)} ${decision.reason}`);
      return;
    case "divider":
      appendDivider(projectId);
      resetCharCount(projectId);
      return;
    case "system":
      appendSystemMessage(decision.text, projectId);
      return;
    case "teamChat":
      intakeHooks.showTeamMessage(projectId, decision.msg, decision.msg.text ?? "", false);
      if (window.vexloActiveProjectId === projectId) intakeHooks.markTeamMessagesRead(projectId);
      return;
    case "show":
      appendUserMessage(decision.text, projectId);
      return;
    case "attachment": {
      applySize(projectId, decision.size);
      appendUserMessage(decision.shown, projectId);
      // Beside the listener: a message that arrives meanwhile may be queued first.
      downloadAttachment(decision.storagePath, decision.name).then(
        (localPath) => {
          log(translate("log_image_downloaded", { name: decision.name }));
          queuePrompt(projectId, attachmentPrompt(localPath, decision.text), "mobile", folder);
        },
        (err: unknown) => log(translate("log_image_download_failed", { error: errorText(err) })),
      );
      return;
    }
    case "run":
      applySize(projectId, decision.size);
      appendUserMessage(decision.text, projectId);
      queuePrompt(projectId, decision.text, "mobile", folder);
      log(translate("log_mobile_queued"));
      return;
  }
}

function onLater(projectId: string, folder: string, view: QueryView, memory: ListenerMemory): void {
  const types = view.changes.map((c) => `${c.type}:${typeof c.doc.data["role"] === "string" ? c.doc.data["role"] : "?"}`);
  console.info(`[listenToProject] ${id8(projectId)} snapshot: ${view.changes.length} changes, types=[${types.join(", ")}]`);
  for (const change of view.changes) {
    if (change.type !== "added") continue;
    const project = page.projectMap.get(projectId);
    const sentTexts = window.vexloTabState.get(projectId)?.sentTexts ?? new Set<string>();
    const decision = decideLaterMessage(readMessage(change.doc.id, change.doc.data), memory, {
      uid: page.currentUser?.uid ?? "",
      teamMode: project?.teamMode === true,
      teamOwnerUid: project?.teamOwnerUid ?? null,
      isTeamMember: project?.isTeamMember === true,
      sentTexts,
    });
    try {
      act(projectId, folder, decision);
    } catch (err) {
      console.error(`[listenToProject] ${id8(projectId)} message handling failed:`, err);
    }
  }
}

/**
 * A replacement listener restores the newest messages again; the view is emptied first so they do not
 * show twice, unless a run is streaming into it.
 */
function emptyViewForRestore(projectId: string): void {
  if (isProjectRunning(projectId)) return;
  window.vexloTabState.get(projectId)?.conversationEl.replaceChildren();
}

/** Starts (or replaces) the project's message listener; `folder` is where its prompts run. */
export function listenToProject(projectId: string, folder: string): void {
  if (listeners.has(projectId)) emptyViewForRestore(projectId);
  stopMessageListener(projectId);
  const memory: ListenerMemory = { seen: new Set(), lastProcessedTime: null };
  let first = true;
  let stop: (() => void) | null = null;
  const self = (): void => stop?.();
  stop = watchQuery(
    `projects/${projectId}/messages`,
    { orderBy: { field: "time", direction: "desc" }, limit: 50 },
    (view) => {
      if (first) {
        first = false;
        restore(projectId, view, memory);
      } else {
        onLater(projectId, folder, view, memory);
      }
    },
    (err) => {
      console.error(`[listenToProject] ${id8(projectId)} listener error:`, err);
      appendSystemLog(`⚠️ Message listener error: ${err.message}`, projectId);
      window.setTimeout(() => {
        // Only when this listener is still the project's, so a sign-out or a newer one wins.
        if (listeners.get(projectId) !== self) return;
        const name = page.projectMap.get(projectId)?.name ?? projectId;
        emptyViewForRestore(projectId);
        stopMessageListener(projectId);
        appendSystemLog(translate("log_watching", { name }), projectId);
        listenToProject(projectId, folder);
      }, kRetryDelayMs);
    },
  );
  listeners.set(projectId, self);
}

export function hasMessageListener(projectId: string): boolean {
  return listeners.has(projectId);
}

export function stopMessageListener(projectId: string): void {
  const stop = listeners.get(projectId);
  if (!stop) return;
  listeners.delete(projectId);
  try {
    stop();
  } catch (err) {
    console.warn("[listenToProject] stop failed:", err);
  }
}

export function stopAllMessageListeners(): void {
  for (const id of [...listeners.keys()]) stopMessageListener(id);
}

/** After the network came back: a fresh listener (with a restore) for each project with a folder. */
export function resubscribeAll(): void {
  stopAllMessageListeners();
  for (const [projectId, entry] of page.projectMap) {
    if (!entry.path) continue;
    emptyViewForRestore(projectId);
    appendSystemLog(translate("log_watching", { name: entry.name }), projectId);
    listenToProject(projectId, entry.path);
  }
}
