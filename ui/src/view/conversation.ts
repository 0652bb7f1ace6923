// The conversation elements of a project's view: user, system and log lines, dividers, assistant
// containers and the thinking indicator. Every function takes the project last and acts on the active
// project when it is left out. Texts from users, phones and Claude go in as text, never as markup.
import "../styles/conversation.css";
import { formatLogTime, translate } from "../i18n";
import { appendTextChunk } from "./assistantText";
import { onNextFrame } from "./frames";

type ProjectArg = string | null | undefined;

function project(projectId: ProjectArg): string | null {
  return projectId === undefined ? window.vexloActiveProjectId : projectId;
}

/** The conversation of a project, else the displayed one, else the first one, else null. */
export function conversationFor(projectId?: ProjectArg): HTMLElement | null {
  const id = project(projectId);
  if (id) {
    const own = document.getElementById(`conv-${id}`);
    if (own) return own;
  }
  const content = document.getElementById("tab-content");
  if (!content) return null;
  return content.querySelector<HTMLElement>(".conversation.active") ?? content.querySelector<HTMLElement>(".conversation");
}

function scrollElementToEnd(el: HTMLElement): void {
  onNextFrame(() => {
    el.scrollTop = el.scrollHeight;
  });
}

/** Scrolls the project's conversation to its end on the next frame, unless auto-scroll is off. */
export function scrollToBottom(projectId?: ProjectArg): void {
  if (window.vexloSettings?.autoScroll === false) return;
  const conv = conversationFor(projectId);
  if (conv) scrollElementToEnd(conv);
}

/** Scrolls whatever the auto-scroll setting says (activating a tab always shows the end). */
export function forceScrollToBottom(conv: HTMLElement): void {
  scrollElementToEnd(conv);
}

function scrollConversation(conv: HTMLElement): void {
  if (window.vexloSettings?.autoScroll === false) return;
  scrollElementToEnd(conv);
}

function appendTo(projectId: ProjectArg, el: HTMLElement): HTMLElement | null {
  const conv = conversationFor(projectId);
  if (!conv) return null;
  conv.appendChild(el);
  scrollConversation(conv);
  return conv;
}

function element(className: string, text?: string): HTMLElement {
  const el = document.createElement("div");
  el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

/** Appends a time-stamped log line; without a conversation to write to, the line is dropped. */
export function appendSystemLog(text: string, projectId?: ProjectArg): void {
  appendTo(projectId, element("system-log", `[${formatLogTime()}] ${text}`));
}

export interface UserMessageOptions {
  msgId?: string;
  highlighted?: boolean;
  unreadCount?: number;
  /** Adds a "▶ Command" button beside the bubble (not for highlighted bubbles). */
  onCommand?: () => void;
}

/** Appends the user's prompt as plain text (line breaks kept by the style) and returns the bubble. */
export function appendUserMessage(text: string, projectId?: ProjectArg, options: UserMessageOptions = {}): HTMLElement {
  const bubble = element("msg-user", text);
  if (options.msgId !== undefined) bubble.dataset["msgId"] = options.msgId;
  if (options.highlighted) bubble.classList.add("msg-team-highlighted");
  if (options.unreadCount !== undefined && options.unreadCount > 0) {
    bubble.appendChild(element("msg-team-unread", String(options.unreadCount)));
  }
  let outer = bubble;
  const onCommand = options.onCommand;
  if (onCommand && !options.highlighted) {
    outer = element("msg-user-wrapper");
    const button = document.createElement("button");
    button.className = "msg-team-command-btn";
    button.textContent = `▶ ${translate("team_command")}`;
    button.addEventListener("click", (e) => {
      e.stopPropagation();
      onCommand();
    });
    outer.append(button, bubble);
  }
  appendTo(projectId, outer);
  return bubble;
}

export function appendSystemMessage(text: string, projectId?: ProjectArg): void {
  appendTo(projectId, element("msg-system", text));
}

export function appendDivider(projectId?: ProjectArg): void {
  const divider = element("msg-divider");
  const label = document.createElement("span");
  label.textContent = translate("divider_text");
  divider.appendChild(label);
  appendTo(projectId, divider);
}

/** An empty answer container; without a conversation, one that is not on the page. */
export function createAssistantContainer(projectId?: ProjectArg): HTMLElement {
  const container = element("msg-assistant");
  conversationFor(projectId)?.appendChild(container);
  return container;
}

/**
 * Streams Markdown into the container's current text block; restored answers come as one chunk. The
 * text renders on a display frame, and the conversation scrolls in that same frame, after the render:
 * a scroll on the frame after would lay out and paint the page a second time.
 */
export function appendAssistantText(container: HTMLElement, chunk: string, projectId?: ProjectArg): void {
  const id = project(projectId);
  appendTextChunk(container, chunk, () => {
    if (window.vexloSettings?.autoScroll === false) return;
    const conv = conversationFor(id);
    if (conv) conv.scrollTop = conv.scrollHeight;
  });
}

export function appendThinkingIndicator(projectId?: ProjectArg): HTMLElement {
  const indicator = element("thinking");
  const dots = element("thinking-dots");
  for (let i = 0; i < 3; i++) dots.appendChild(document.createElement("span"));
  const label = document.createElement("span");
  label.className = "thinking-text";
  label.textContent = translate("thinking_text");
  indicator.append(dots, label);
  appendTo(projectId, indicator);
  return indicator;
}
