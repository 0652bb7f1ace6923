// The prompt pipeline: per-project queues, one run of Claude Code per prompt, the status document the
// phones follow, and the answer document at the end. A prompt is taken off the queue once, and every
// way a run can end brings the project back to idle.
import { page } from "../app/pageState";
import { setListenerStatus } from "../app/screens";
import { readStoredApiKey } from "../app/session";
import { serverTime, watchDoc } from "../cloud/documents";
import { addDocument, addDocumentNow, updateDocument } from "../cloud/writes";
import { questionsField } from "../logic/answerDetails";
import { noticeKindOf } from "../logic/phoneNotice";
import { setSendButtonMode } from "../composer/sendButton";
import { errorText, hasBridge } from "../host/bridge";
import { runClaude, stopClaude, type RunClaudeArgs } from "../host/runCommands";
import { translate } from "../i18n";
import { stripDirectives } from "../logic/directives";
import type { Pin } from "../logic/pinList";
import { PromptQueues, promptForClaude, type QueueEntry } from "../logic/promptQueue";
import { afterStatus, startRun } from "../logic/runStart";
import { runOptions, userSystemPrompt } from "../logic/runArguments";
import { assembleSystemPrompt } from "../logic/systemPrompt";
import { clearActivity, setActivity } from "../view/activity";
import { runEnded, runStarted, runStopping } from "../view/runStatus";
import { markQueued, queuedRunStarts } from "./queueMarks";
import { appendSystemLog, appendThinkingIndicator } from "../view/conversation";
import { sendCompletionNotice } from "./completionNotice";
import { sendPhoneNotice } from "./phoneNotices";
import { addToCharCount, resetCharCount } from "./conversationSize";
import type { SizeChange } from "../logic/messageIntake";
import type { PermissionMode } from "../logic/permissionMode";
import { permissionModeFor } from "./permissionModes";
import { handleRunEvent } from "./runEvents";
import { endRunNotes } from "./runNotes";
import { clearRunExtras, runExtras, tabStateOf } from "./runState";
import { finishStatus } from "./statusMirror";
import { visibilityAnswerFields } from "./runVisibility";
import { trimOldMessages } from "./trimming";

const queues = new PromptQueues(
  {
    queues: () => page.promptQueues as unknown as Map<string, QueueEntry[]>,
    running: () => page.runningProjects,
  },
  runClaudeCode,
  (projectId, err) => appendSystemLog(translate("log_run_error", { error: errorText(err) }), projectId),
);

/**
 * Appends a prompt to the project's queue and starts it when the project is idle. `messageId` names the
 * message document it came from, so that the run's documents can say which prompt they answer.
 */
export function queuePrompt(
  projectId: string,
  text: string,
  source: string,
  folder: string,
  messageId?: string,
  permissionMode?: PermissionMode,
  size?: SizeChange,
  more: Pick<QueueEntry, "attachmentPath" | "shown"> = {},
): void {
  queues.enqueue(projectId, { text, source, folder, messageId, ...(permissionMode ? { permissionMode } : {}), ...(size ? { size } : {}), ...more });
  const shown = more.shown === undefined ? text : more.shown;
  if (queues.isRunning(projectId) && shown !== null) markQueued(projectId, shown);
  queues.drain(projectId);
}

/** The host quits: no prompt starts any more; settles once every run has finished its end. */
export function haltPipeline(): Promise<void> {
  return queues.halt();
}

export function isProjectRunning(projectId: string): boolean {
  return queues.isRunning(projectId);
}

/** Stops the project's run, if it has one; the stop watcher and the composer's stop both come here. */
export function stopProject(projectId: string): void {
  if (!queues.isRunning(projectId)) return;
  setActivity(translate("activity_stopping"), projectId);
  runStopping(projectId);
  const extras = runExtras(projectId);
  extras.stopIssued = true;
  stopClaude(projectId).then(
    // No process was signalled (it had not started yet): the run goes on and ends as it ends.
    (signalled) => {
      if (signalled !== true) extras.stopIssued = false;
    },
    () => undefined,
  );
}

function listeningText(): void {
  const count = page.projectMap.size;
  setListenerStatus("online", translate("toolbar_listening", { count }), "toolbar_listening", { count });
}

function startStopWatcher(projectId: string): void {
  const projectPath = `projects/${projectId}`;
  runExtras(projectId).stopWatcher = watchDoc(
    projectPath,
    (data) => {
      if (data?.["stopRequested"] !== true) return;
      stopProject(projectId);
      updateDocument(projectPath, { stopRequested: false }).catch(() => undefined);
    },
    (err) => console.warn("[runClaudeCode] stop watcher error:", err.message),
  );
}

async function runClaudeCode(projectId: string, entry: QueueEntry): Promise<void> {
  const log = (text: string): void => appendSystemLog(text, projectId);
  if (!hasBridge()) {
    applyPromptSize(projectId, entry);
    log(translate("log_host_api_not_available"));
    return;
  }
  const state = tabStateOf(projectId);
  const projectPath = `projects/${projectId}`;
  setListenerStatus("listening", translate("toolbar_processing"), "toolbar_processing");
  setSendButtonMode("stop", projectId);
  runStarted(projectId);
  queuedRunStarts(projectId);
  clearRunExtras(projectId);
  state.assistantContainer = null;
  state.processedPinKeys = new Set();
  state.lastSessionId = null;
  state.modelShown = false;
  state.todos = [];
  updateDocument(projectPath, { processing: true }).catch(() => undefined);
  // Marks that outlive a crash: the message says its run started (written before the status document,
  // on the same ordered stream), and the run's documents name the prompt they are for.
  const promptId = entry.messageId ?? null;
  if (promptId !== null) updateDocument(`${projectPath}/messages/${promptId}`, { runStartedAt: serverTime() }).catch(() => undefined);
  let stopped = false;
  // Until Claude's answer is in: anything that ends the run before then is a failure for the phones.
  let failed = true;
  let asked = false;
  let indicator: HTMLElement | null = null;
  let endedInWindow = false;
  // The window shows the run as over once Claude is done; its documents may still wait for the cloud.
  const endInWindow = (): void => {
    if (endedInWindow) return;
    endedInWindow = true;
    indicator?.remove();
    clearActivity(projectId);
    runEnded(projectId, stopped);
    setSendButtonMode("send", projectId);
    listeningText();
  };
  try {
    state.currentSteps = [];
    const run = startRun<string>({
      writeStatus: () =>
        addDocumentNow(`${projectPath}/messages`, {
          role: "status",
          type: "text",
          text: translate("status_thinking"),
          steps: [],
          time: serverTime(),
          promptId,
        }),
      applySize: () => applyPromptSize(projectId, entry),
      readApiKey: readStoredApiKey,
      startClaude: (apiKey) => {
        console.info(`[runClaudeCode] ${projectId.slice(0, 8)} starting Claude`);
        return runClaude(claudeArguments(projectId, entry, apiKey), (event) => {
        indicator?.remove();
        indicator = null;
          handleRunEvent(projectId, event);
        });
      },
      warn: (text) => console.warn(`[runClaudeCode] ${text}`),
    });
    state.statusDocRef = run.statusPath;
    indicator = appendThinkingIndicator(projectId);
    startStopWatcher(projectId);
    let result: string;
    try {
      result = await run.outcome;
    } catch (err) {
      const text = errorText(err);
      stopped = text.includes("stopped") || runExtras(projectId).stopIssued;
      endInWindow();
      await afterStatus(run, () => finishStatus(projectId));
      if (stopped) {
        log(translate("log_stopped"));
        return;
      }
      const line = translate("log_error", { error: text });
      log(line);
      await addDocument(`${projectPath}/messages`, { role: "error", type: "text", text: line, time: serverTime(), promptId });
      return;
    }
    endInWindow();
    failed = false;
    asked = runExtras(projectId).questions.length > 0;
    await afterStatus(run, () => writeAnswer(projectId, result, promptId));
  } finally {
    endInWindow();
    updateDocument(projectPath, { processing: false }).catch(() => undefined);
    state.assistantContainer = null;
    state.statusDocRef = null;
    state.currentSteps = [];
    state.todos = [];
    clearRunExtras(projectId);
    endRunNotes(projectId);
    if (!stopped) sendCompletionNotice(projectId);
    sendPhoneNotice(projectId, noticeKindOf({ stopped, failed, asked }));
  }
}

/** Claude's command for this prompt: folder, prompt, system prompt and the user's run settings. */
function claudeArguments(projectId: string, entry: QueueEntry, apiKey: string | null): RunClaudeArgs {
  const state = tabStateOf(projectId);
  const project = page.projectMap.get(projectId);
  const claude: unknown = page.settings.claude;
  return {
    workDir: entry.folder,
    prompt: promptForClaude(entry),
    projectId,
    systemPrompt: assembleSystemPrompt({
      pins: state.pins as Pin[],
      mobile: entry.source === "mobile",
      userPrompt: userSystemPrompt(claude),
    }),
    ...runOptions(claude, permissionModeFor(projectId, entry.source, entry.permissionMode), project?.sessionId ?? null, apiKey),
  };
}

/** The prompt's share of the conversation size; its cloud mirror goes after the run's status document. */
function applyPromptSize(projectId: string, entry: QueueEntry): void {
  const size = entry.size;
  if (!size) return;
  if (size.reset) resetCharCount(projectId);
  else if (size.add > 0) addToCharCount(projectId, size.add, entry.source);
}

async function writeAnswer(projectId: string, result: string, promptId: string | null): Promise<void> {
  const state = tabStateOf(projectId);
  const extras = runExtras(projectId);
  const projectPath = `projects/${projectId}`;
  const sessionId = state.lastSessionId;
  if (sessionId) {
    const entry = page.projectMap.get(projectId);
    if (entry) entry.sessionId = sessionId;
    try {
      await updateDocument(projectPath, { sessionId });
    } catch (err) {
      appendSystemLog(translate("log_error", { error: `Failed to save session: ${errorText(err)}` }), projectId);
    }
  }
  await finishStatus(projectId);
  const answer = stripDirectives(result.trim() || translate("status_no_output"));
  if (extras.sendfileUpload) await extras.sendfileUpload.catch(() => undefined);
  const model = typeof page.settings.claude.model === "string" ? page.settings.claude.model : "";
  const doc: Record<string, unknown> = { role: "assistant", type: "text", text: answer, time: serverTime(), model, promptId, ...visibilityAnswerFields(projectId) };
  if (extras.pendingEmail) doc["emailData"] = extras.pendingEmail;
  if (extras.pendingCalendar) doc["calendarData"] = extras.pendingCalendar;
  if (extras.pendingShare) doc["shareData"] = extras.pendingShare;
  if (extras.pendingSendfile) doc["sendfileData"] = extras.pendingSendfile;
  if (extras.toolSteps.length > 0) doc["tools"] = extras.toolSteps;
  if (extras.questions.length > 0) doc["questions"] = questionsField(extras.questions);
  await addDocument(`${projectPath}/messages`, doc);
  addToCharCount(projectId, answer.length, "answer");
  await trimOldMessages(projectId).catch((err: unknown) => console.warn("[trimOldMessages] error:", err));
}
