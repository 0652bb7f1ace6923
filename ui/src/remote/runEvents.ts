// What each run event does while a prompt runs: the answer in the project's view, the activity line,
// steps and the task list for the status document, and the directive scan of the streamed text.
import { errorText } from "../host/bridge";
import { translate } from "../i18n";
import { isRecord, textOr, textOrNull } from "../logic/cloudValues";
import { addToolStep, toolStepOf } from "../logic/answerDetails";
import { readQuestions } from "../logic/questions";
import { stepFromText, takeStep, toolDetail } from "../logic/runSteps";
import { clearActivity, setActivity } from "../view/activity";
import { appendAssistantText, appendSystemLog, createAssistantContainer } from "../view/conversation";
import { hideTodos, renderTodos } from "../view/todos";
import { appendToolBlock } from "../view/toolBlock";
import { scanDirectives } from "./directiveScan";
import { noteRunEvent } from "./runNotes";
import { runExtras, tabStateOf } from "./runState";
import { markStatusDirty } from "./statusMirror";

const kTodoHideDelayMs = 3000;

function container(projectId: string): HTMLElement {
  const state = tabStateOf(projectId);
  if (!state.assistantContainer) state.assistantContainer = createAssistantContainer(projectId);
  return state.assistantContainer;
}

function step(projectId: string, next: string | null): void {
  const state = tabStateOf(projectId);
  state.currentSteps = takeStep(state.currentSteps, next);
  markStatusDirty(projectId);
}

const isActive = (projectId: string): boolean => window.vexloActiveProjectId === projectId;

function onText(projectId: string, event: Record<string, unknown>): void {
  const content = textOrNull(event["content"]);
  if (content === null) return;
  const extras = runExtras(projectId);
  setActivity(translate("activity_writing"), projectId);
  const target = container(projectId);
  extras.pendingStepText += content;
  extras.blockMarkdown += content;
  appendAssistantText(target, content, projectId);
  // A marker acts once its closing "-->" has arrived, so only a chunk with a ">" can complete one.
  if (content.includes(">")) scanDirectives(projectId, extras.blockMarkdown);
}

function onToolUse(projectId: string, event: Record<string, unknown>): void {
  const state = tabStateOf(projectId);
  const extras = runExtras(projectId);
  const tool = textOr(event["tool"], "") || translate("fallback_working");
  const input = event["input"];
  if (tool === "TodoWrite" && isRecord(input) && Array.isArray(input["todos"])) {
    state.todos = input["todos"] as unknown[];
    markStatusDirty(projectId);
    if (isActive(projectId)) renderTodos(state.todos);
    setActivity("Tasks updated", projectId);
    extras.pendingStepText = "";
    return;
  }
  const detail = toolDetail(event);
  if (tool === "AskUserQuestion") extras.questions.push(...(readQuestions(input) ?? []));
  else extras.toolSteps = addToolStep(extras.toolSteps, toolStepOf(event));
  setActivity(detail ? `${tool}: ${detail}` : tool, projectId);
  if (extras.pendingStepText !== "") {
    step(projectId, stepFromText(extras.pendingStepText));
    extras.pendingStepText = "";
  } else {
    step(projectId, `${tool} ${detail}`.trim());
  }
  extras.blockMarkdown = "";
  appendToolBlock(container(projectId), event, projectId);
}

function onResult(projectId: string, event: Record<string, unknown>): void {
  const state = tabStateOf(projectId);
  const extras = runExtras(projectId);
  clearActivity(projectId);
  extras.pendingStepText = "";
  step(projectId, null);
  container(projectId);
  if (event["is_error"] === true) {
    const text = textOr(event["text"], "") || translate("fallback_unknown_error");
    appendSystemLog(translate("log_claude_error", { error: text }), projectId);
  }
  const todos = state.todos;
  const allDone =
    todos.length > 0 && todos.every((t) => isRecord(t) && t["status"] === "completed");
  if (allDone && isActive(projectId)) {
    window.setTimeout(() => {
      hideTodos();
      if (state.todos === todos) state.todos = [];
    }, kTodoHideDelayMs);
  }
}

/** Handles one run event; events of unknown shape are ignored, a fault never reaches the channel. */
export function handleRunEvent(projectId: string, event: unknown): void {
  if (!isRecord(event)) return;
  const state = tabStateOf(projectId);
  try {
    noteRunEvent(projectId, event);
    switch (event["type"]) {
      case "init": {
        const sessionId = textOr(event["session_id"], "");
        if (sessionId) state.lastSessionId = sessionId;
        if (!state.modelShown) {
          state.modelShown = true;
          // A label on the reply it belongs to, not a line of its own between prompt and answer.
          const label = document.createElement("div");
          label.className = "reply-label";
          label.textContent = translate("log_model", { model: textOr(event["model"], "unknown") });
          container(projectId).prepend(label);
        }
        setActivity(translate("activity_thinking"), projectId);
        break;
      }
      case "text":
        onText(projectId, event);
        break;
      case "tool_use":
        onToolUse(projectId, event);
        break;
      case "result":
        onResult(projectId, event);
        break;
      case "compact":
        appendSystemLog("[Compact] Context summarized", projectId);
        break;
      case "warning":
        appendSystemLog(translate("log_stderr", { message: textOr(event["message"], "") }), projectId);
        break;
      default:
        break;
    }
  } catch (err) {
    console.error("[runClaudeCode] run event failed:", errorText(err));
  }
}
