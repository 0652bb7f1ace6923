// The few conversation helpers the start-up needs; the full rendering lives beside them.
import { formatLogTime } from "../i18n";

/** The conversation of a project, else the displayed one, else the first one, else null. */
export function conversationFor(projectId: string | null | undefined): HTMLElement | null {
  if (projectId) {
    const own = document.getElementById(`conv-${projectId}`);
    if (own) return own;
  }
  const content = document.getElementById("tab-content");
  if (!content) return null;
  return content.querySelector<HTMLElement>(".conversation.active") ?? content.querySelector<HTMLElement>(".conversation");
}

export function scrollToBottom(el: HTMLElement): void {
  if (window.vexloSettings?.autoScroll === false) return;
  el.scrollTop = el.scrollHeight;
}

/** Appends a time-stamped log line; without a conversation to write to, the line is dropped. */
export function appendSystemLog(text: string, projectId: string | null = window.vexloActiveProjectId): void {
  const conv = conversationFor(projectId);
  if (!conv) return;
  const line = document.createElement("div");
  line.className = "system-log";
  line.textContent = `[${formatLogTime()}] ${text}`;
  conv.appendChild(line);
  scrollToBottom(conv);
}
