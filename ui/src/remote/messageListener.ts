// `listenToProject`: one listener per project on its newest 50 messages. The first snapshot restores
// the conversation and runs nothing; later additions are shown, and mobile prompts queued once, after
// the host admitted them (signed by a device this desktop paired, never seen before). Admissions run
// one after another per project, so prompts queue in the order their messages arrived.
import { page } from "../app/pageState";
import { watchQuery, type QueryView } from "../cloud/queries";
import { errorText } from "../host/bridge";
import { admitDeviceMessage, type AdmissionReason } from "../host/trustCommands";
import { translate } from "../i18n";
import {
  decideLaterMessage,
  planRestore,
  readMessage,
  type Decision,
  type IncomingMessage,
  type ListenerMemory,
  type ProjectFacts,
  type SizeChange,
} from "../logic/messageIntake";
import { catchUp, inArrivalOrder, successorMemory } from "../logic/outageRules";
import { teamCommandMayRun } from "../logic/teamRules";
import { appendActivityNote } from "../view/activityLog";
import { appendAssistantText, appendDivider, appendSystemLog, appendSystemMessage, appendUserMessage, createAssistantContainer } from "../view/conversation";
import { downloadAttachment } from "./attachments";
import { addToCharCount, resetCharCount, setCharCount } from "./conversationSize";
import { intakeHooks } from "./intakeHooks";
import { noteMissedPrompts } from "./missedPrompts";
import { isProjectRunning, queuePrompt } from "./pipeline";

const kRetryDelayMs = 3000;

interface Listener {
  stop: () => void;
  /** What it has seen; a replacement in the same session starts from it. */
  memory: ListenerMemory;
}

/** The conversation line for each reason the host gives for not running a message. */
const kRefusalLines: Record<Exclude<AdmissionReason, "signed" | "unsigned-allowed">, string> = {
  "not-signed": "log_message_not_paired",
  "unknown-device": "log_message_not_paired",
  "bad-signature": "log_message_bad_signature",
  stale: "log_message_stale",
  replayed: "log_message_replayed",
};

/**
 * Host admissions in arrival order, per project (a replacement listener carries on the same chain), so
 * prompts still queue in the order their messages arrived.
 */
const admissions = new Map<string, Promise<void>>();

function afterAdmission(projectId: string, msg: IncomingMessage, then: () => void): void {
  const previous = admissions.get(projectId) ?? Promise.resolve();
  admissions.set(
    projectId,
    previous.then(async () => {
      // Still served (not signed out, not deleted) once the host has answered.
      if ((await admitted(projectId, msg)) && page.projectMap.has(projectId)) then();
    }),
  );
}

/** Asks the host whether the message may run; says in the conversation why not. */
async function admitted(projectId: string, msg: IncomingMessage): Promise<boolean> {
  try {
    const answer = await admitDeviceMessage({
      projectId,
      messageId: msg.id,
      text: msg.text ?? "",
      attachmentPath: msg.storagePath,
      // Cloud timestamps carry microseconds; the host counts whole milliseconds.
      serverTime: Math.floor(msg.time ?? 0),
      ...(msg.signature ?? {}),
    });
    const project = page.projectMap.get(projectId);
    if (project?.teamMode && msg.source === "team_command") {
      // In a team the unsigned-prompt switch does not apply: only the owner's paired devices command.
      if (teamCommandMayRun(msg, project.teamOwnerUid, answer.reason)) return true;
      console.warn(`[listenToProject] ${id8(projectId)} team command not run: ${answer.reason}`);
      appendSystemLog(translate("log_team_command_unsigned"), projectId);
      return false;
    }
    if (answer.run) return true;
    console.warn(`[listenToProject] ${id8(projectId)} not run: ${answer.reason}`);
    const key = answer.reason in kRefusalLines ? kRefusalLines[answer.reason as keyof typeof kRefusalLines] : "log_message_not_paired";
    appendSystemLog(translate(key), projectId);
  } catch (err) {
    appendSystemLog(translate("log_message_admission_failed", { error: errorText(err) }), projectId);
  }
  return false;
}

/** Project id to its message listener. */
const listeners = new Map<string, Listener>();

const id8 = (projectId: string): string => projectId.slice(0, 8);

function applySize(projectId: string, size: SizeChange): void {
  if (size.reset) resetCharCount(projectId);
  else if (size.add > 0) addToCharCount(projectId, size.add, "mobile");
}

function restore(projectId: string, view: QueryView, memory: ListenerMemory): void {
  const messages = view.docs.map((d) => readMessage(d.id, d.data));
  const team = page.projectMap.get(projectId)?.teamMode === true;
  const plan = planRestore(messages, Date.now(), team);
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

function act(projectId: string, folder: string, decision: Decision, messageId: string): void {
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
    case "refuse":
      appendUserMessage(decision.text, projectId);
      log(translate(decision.why === "future" ? "log_message_future" : "log_message_not_owner"));
      return;
    case "attachment": {
      appendUserMessage(decision.shown, projectId);
      afterAdmission(projectId, decision.msg, () => {
        // Beside the listener: a message that arrives meanwhile may be queued first.
        downloadAttachment(decision.storagePath, decision.name).then(
          (localPath) => {
            appendActivityNote(translate("log_image_downloaded", { name: decision.name }), projectId);
            queuePrompt(projectId, decision.text, "mobile", folder, messageId, undefined, decision.size, { attachmentPath: localPath, shown: decision.shown });
          },
          (err: unknown) => {
            applySize(projectId, decision.size);
            log(translate("log_image_download_failed", { error: errorText(err) }));
          },
        );
      });
      return;
    }
    case "run":
      appendUserMessage(decision.text, projectId);
      afterAdmission(projectId, decision.msg, () => {
        // A prompt that has to wait is labelled with its place on its own message (queueMarks); its
        // size is counted when it starts, after the run's status document.
        queuePrompt(projectId, decision.text, "mobile", folder, messageId, undefined, decision.size);
      });
      return;
  }
}

function factsOf(projectId: string): ProjectFacts {
  const project = page.projectMap.get(projectId);
  return {
    uid: page.currentUser?.uid ?? "",
    teamMode: project?.teamMode === true,
    teamOwnerUid: project?.teamOwnerUid ?? null,
    isTeamMember: project?.isTeamMember === true,
    sentTexts: window.vexloTabState.get(projectId)?.sentTexts ?? new Set<string>(),
    now: Date.now(),
  };
}

function actSafely(projectId: string, folder: string, decision: Decision, messageId: string): void {
  try {
    act(projectId, folder, decision, messageId);
  } catch (err) {
    console.error(`[listenToProject] ${id8(projectId)} message handling failed:`, err);
  }
}

function onLater(projectId: string, folder: string, view: QueryView, memory: ListenerMemory): void {
  const types = view.changes.map((c) => `${c.type}:${typeof c.doc.data["role"] === "string" ? c.doc.data["role"] : "?"}`);
  console.info(`[listenToProject] ${id8(projectId)} snapshot: ${view.changes.length} changes, types=[${types.join(", ")}]`);
  const added = view.changes.filter((c) => c.type === "added").map((c) => readMessage(c.doc.id, c.doc.data));
  for (const msg of inArrivalOrder(added, (m) => m.time)) {
    actSafely(projectId, folder, decideLaterMessage(msg, memory, factsOf(projectId)), msg.id);
  }
  // Only read marks change a team message once shown; a modified document never runs anything.
  if (page.projectMap.get(projectId)?.teamMode !== true) return;
  for (const change of view.changes) {
    if (change.type !== "modified") continue;
    try {
      intakeHooks.refreshTeamMessage(projectId, readMessage(change.doc.id, change.doc.data));
    } catch (err) {
      console.error(`[listenToProject] ${id8(projectId)} team message refresh failed:`, err);
    }
  }
}

/** The first result of a listener that replaced one of this session: what arrived meanwhile is new. */
function onCatchUp(projectId: string, folder: string, view: QueryView, memory: ListenerMemory): void {
  const messages = view.docs.map((d) => readMessage(d.id, d.data));
  const taken = catchUp(memory, messages, factsOf(projectId));
  console.info(`[listenToProject] ${id8(projectId)} resumed: ${messages.length} docs, lastProcessedTime=${memory.lastProcessedTime ?? "null"}`);
  for (const { msg, decision } of taken) {
    if (decision.kind === "skip" && decision.reason === "already seen") continue;
    actSafely(projectId, folder, decision, msg.id);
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

/**
 * Starts (or replaces) the project's message listener; `folder` is where its prompts run. Without
 * `carried` it starts afresh: the conversation is restored and nothing in it runs. With the memory of a
 * listener of the same session it replaces, it carries on where that one stopped.
 */
export function listenToProject(projectId: string, folder: string, carried?: ListenerMemory): void {
  if (listeners.has(projectId) && !carried) emptyViewForRestore(projectId);
  stopMessageListener(projectId);
  const memory: ListenerMemory = carried ? successorMemory(carried) : { seen: new Set(), lastProcessedTime: null };
  let first = true;
  let stop: (() => void) | null = null;
  const self: Listener = { stop: () => stop?.(), memory };
  stop = watchQuery(
    `projects/${projectId}/messages`,
    { orderBy: { field: "time", direction: "desc" }, limit: 50 },
    (view) => {
      if (first) {
        first = false;
        if (carried) {
          onCatchUp(projectId, folder, view, memory);
        } else {
          restore(projectId, view, memory);
          noteMissedPrompts(projectId, view.docs);
        }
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
        stopMessageListener(projectId);
        appendActivityNote(translate("log_watching", { name }), projectId);
        listenToProject(projectId, folder, memory);
      }, kRetryDelayMs);
    },
  );
  listeners.set(projectId, self);
}

export function hasMessageListener(projectId: string): boolean {
  return listeners.has(projectId);
}

export function stopMessageListener(projectId: string): void {
  const listener = listeners.get(projectId);
  if (!listener) return;
  listeners.delete(projectId);
  try {
    listener.stop();
  } catch (err) {
    console.warn("[listenToProject] stop failed:", err);
  }
}

export function stopAllMessageListeners(): void {
  for (const id of [...listeners.keys()]) stopMessageListener(id);
}

/**
 * After the network came back: a new listener for each project with a folder, carrying on from what the
 * old one saw, so messages written during the outage run now, in order, once each.
 */
export function resubscribeAll(): void {
  const memories = new Map([...listeners].map(([projectId, listener]) => [projectId, listener.memory]));
  stopAllMessageListeners();
  for (const [projectId, entry] of page.projectMap) {
    if (!entry.path) continue;
    appendActivityNote(translate("log_watching", { name: entry.name }), projectId);
    listenToProject(projectId, entry.path, memories.get(projectId));
  }
}
