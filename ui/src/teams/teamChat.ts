// Team chat in a project's conversation: other members' bubbles with their names, the user's own
// bubbles, unread counts, and the owner's "▶ Command" that adopts a message. Adopting is the one way a
// chat message runs: the owner decided it at this desktop, so it is queued once, here, without asking
// the host about signatures.
import { page } from "../app/pageState";
import { errorText } from "../host/bridge";
import { translate } from "../i18n";
import { displayText, type IncomingMessage } from "../logic/messageIntake";
import { teamBubbleOf, unreadCount } from "../logic/teamRules";
import { downloadAttachment } from "../remote/attachments";
import { queuePrompt } from "../remote/pipeline";
import { appendActivityNote } from "../view/activityLog";
import { appendSystemLog, appendUserMessage, scrollToBottom } from "../view/conversation";
import { markAdopted, me } from "./teamStore";

export interface TeamMessageOptions {
  msgId?: string;
  highlighted?: boolean;
  commandButton?: boolean;
  senderIsOwner?: boolean;
  unreadCount?: number;
  onCommand?: () => void;
}

function div(className: string, text?: string): HTMLElement {
  const el = document.createElement("div");
  el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

function conversationOf(projectId: string): HTMLElement | null {
  return window.vexloTabState.get(projectId)?.conversationEl ?? null;
}

/** Another member's message: name (★ for the owner), the text as plain text, unread count, command button. */
export function appendTeamMessage(text: string, senderName: string, projectId: string, options: TeamMessageOptions = {}): HTMLElement | null {
  const conv = conversationOf(projectId);
  if (!conv) return null;
  const el = div(options.highlighted ? "msg-team-user msg-team-highlighted" : "msg-team-user");
  if (options.msgId !== undefined) el.dataset["msgId"] = options.msgId;
  const sender = div("msg-team-sender", senderName || "User");
  if (options.senderIsOwner) {
    const star = document.createElement("span");
    star.className = "msg-team-owner-star";
    star.textContent = " ★";
    sender.appendChild(star);
  }
  el.append(sender, div("msg-team-bubble", text));
  if (options.unreadCount !== undefined && options.unreadCount > 0) el.appendChild(div("msg-team-unread", String(options.unreadCount)));
  const onCommand = options.onCommand;
  if (options.commandButton && !options.highlighted && onCommand) {
    const button = document.createElement("button");
    button.className = "msg-team-command-btn msg-team-command-btn-left";
    button.textContent = `▶ ${translate("team_command")}`;
    button.addEventListener("click", (e) => {
      e.stopPropagation();
      onCommand();
    });
    el.appendChild(button);
  }
  conv.appendChild(el);
  scrollToBottom(projectId);
  return el;
}

/** Message ids adopted in this session: a second click, or a second button, never queues it again. */
const adopted = new Set<string>();

/** Marks the shown message adopted: highlighted, its command button gone (team and plain bubbles alike). */
function showAdopted(projectId: string, messageId: string): void {
  const conv = conversationOf(projectId);
  for (const el of conv?.querySelectorAll<HTMLElement>("[data-msg-id]") ?? []) {
    if (el.dataset["msgId"] !== messageId) continue;
    el.classList.add("msg-team-highlighted");
    // The plain bubble sits in a wrapper beside its button; the team bubble holds its own.
    const holder = el.classList.contains("msg-team-user") ? el : el.parentElement;
    for (const button of holder?.querySelectorAll(".msg-team-command-btn") ?? []) button.remove();
  }
}

/** The owner's "▶ Command": mark the message adopted, queue it once, and show it as adopted. */
export async function executeTeamCommand(projectId: string, msg: IncomingMessage): Promise<void> {
  if (adopted.has(msg.id)) return;
  const project = page.projectMap.get(projectId);
  const folder = project?.path;
  if (!project || !folder || project.isTeamMember) return;
  adopted.add(msg.id);
  showAdopted(projectId, msg.id);
  try {
    await markAdopted(projectId, msg.id);
    const text = msg.text ?? "";
    if (msg.storagePath) {
      try {
        const localPath = await downloadAttachment(msg.storagePath, msg.imageName || "file");
        queuePrompt(projectId, text, "team_command", folder, msg.id, undefined, undefined, { attachmentPath: localPath, shown: displayText(msg) });
      } catch (err) {
        appendSystemLog(translate("log_image_download_failed", { error: errorText(err) }), projectId);
      }
    } else {
      queuePrompt(projectId, text, "team_command", folder, msg.id);
    }
    appendActivityNote(translate("team_command_adopted"), projectId);
  } catch (err) {
    adopted.delete(msg.id);
    console.error("executeTeamCommand error:", err);
    appendSystemLog(translate("log_team_command_failed", { message: errorText(err) }), projectId);
  }
}

/** The element that shows a message in the project's conversation, if it is shown. */
function shownMessage(projectId: string, messageId: string): HTMLElement | null {
  for (const el of conversationOf(projectId)?.querySelectorAll<HTMLElement>("[data-msg-id]") ?? []) {
    if (el.dataset["msgId"] === messageId) return el;
  }
  return null;
}

/** Read marks came in for a shown message: its unread count follows them, and goes once everyone read it. */
export function refreshTeamUnread(projectId: string, msg: IncomingMessage): void {
  const project = page.projectMap.get(projectId);
  const shown = shownMessage(projectId, msg.id);
  if (!project || !shown) return;
  const count = unreadCount(project.members.length, msg.readBy.length);
  let badge = shown.querySelector<HTMLElement>(":scope > .msg-team-unread");
  if (count === 0) {
    badge?.remove();
    return;
  }
  if (!badge) {
    badge = div("msg-team-unread");
    shown.insertBefore(badge, shown.querySelector(":scope > .msg-team-command-btn"));
  }
  badge.textContent = String(count);
}

/** A team chat message from the listener, restored or new. */
export function showTeamMessage(projectId: string, msg: IncomingMessage, text: string): void {
  const project = page.projectMap.get(projectId);
  if (!project || shownMessage(projectId, msg.id)) return;
  const uid = me().uid;
  const isOwner = !project.isTeamMember && project.teamOwnerUid === uid;
  const bubble = teamBubbleOf({
    uid,
    ownerUid: project.teamOwnerUid,
    isOwner,
    senderUid: msg.senderUid,
    senderName: msg.senderName,
    source: msg.source,
    adopted: msg.adopted || adopted.has(msg.id),
    memberCount: project.members.length,
    readByCount: msg.readBy.length,
  });
  const onCommand = bubble.commandButton ? () => void executeTeamCommand(projectId, msg) : undefined;
  const shown = text || displayText(msg);
  if (bubble.kind === "team") {
    appendTeamMessage(shown, bubble.senderName, projectId, {
      msgId: msg.id,
      highlighted: bubble.highlighted,
      commandButton: bubble.commandButton,
      senderIsOwner: bubble.senderIsOwner,
      unreadCount: bubble.unread,
      ...(onCommand ? { onCommand } : {}),
    });
  } else {
    appendUserMessage(shown, projectId, {
      msgId: msg.id,
      highlighted: bubble.highlighted,
      unreadCount: bubble.unread,
      ...(onCommand ? { onCommand } : {}),
    });
  }
}
