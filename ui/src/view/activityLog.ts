// The conversation's activity log: bookkeeping lines (which project is watched, a file fetched, a
// command adopted) that are not part of what was said. They gather in one collapsed log at the top of
// the conversation with their count, so a turn reads as the prompt and its answer; the log opens
// with a click or the keyboard (a native disclosure) and keeps each line with its time.
import "./activityLog.css";
import { formatLogTime, translate } from "../i18n";
import { conversationFor } from "./conversation";

type ProjectArg = string | null | undefined;

function logOf(conv: HTMLElement): HTMLDetailsElement {
  const existing = conv.querySelector<HTMLDetailsElement>(":scope > details.activity-log");
  if (existing) return existing;
  const log = document.createElement("details");
  log.className = "activity-log";
  const summary = document.createElement("summary");
  summary.className = "activity-log-summary";
  // The title follows language changes through its key; the count is a number in every language.
  const title = document.createElement("span");
  title.setAttribute("data-i18n", "activity_log_title");
  title.textContent = translate("activity_log_title");
  const count = document.createElement("span");
  count.className = "activity-log-count";
  summary.append(title, " · ", count);
  const lines = document.createElement("div");
  lines.className = "activity-log-lines";
  log.append(summary, lines);
  conv.prepend(log);
  return log;
}

/** Adds a time-stamped bookkeeping line to the project's activity log; without a conversation it is dropped. */
export function appendActivityNote(text: string, projectId?: ProjectArg): void {
  const conv = conversationFor(projectId);
  if (!conv) return;
  const log = logOf(conv);
  const line = document.createElement("div");
  line.className = "system-log";
  line.textContent = `[${formatLogTime()}] ${text}`;
  const lines = log.querySelector(".activity-log-lines");
  lines?.appendChild(line);
  const count = log.querySelector(".activity-log-count");
  if (count) count.textContent = String(lines?.childElementCount ?? 0);
  // Closed, the log shows the latest line on hover.
  log.querySelector(".activity-log-summary")?.setAttribute("title", line.textContent);
}
