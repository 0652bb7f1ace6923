// A team project's chat: everybody's messages with their senders and how many members have not read
// them, the answers of the owner's desktop, and a box to chat; the owner can also send a command that
// the owner's desktop runs. Messages shown while the page is visible are marked read.
import { el, errorText, topBar } from "../dom";
import { translate } from "../i18n";
import { conversationOrder } from "../model";
import type { Screen } from "../router";
import { markRead, me, sendTeamMessage, watchPendingRequests, watchTeamMessages, watchTeamProject, type ChatMessage, type TeamProject } from "../teamCloud";
import { messagesToMarkRead } from "../../../ui/src/logic/teamRules";
import { messageView, statusCard, type MessageActions } from "../views/messageView";
import { pullToRefresh } from "../views/pullToRefresh";
import { chatBubble, teamPath, teamSystemLine } from "../views/teamChat";

export function teamScreen(projectId: string): Screen {
  const self = me();
  const title = el("h1");
  const membersLink = el("a", { class: "link", text: "👥", attrs: { id: "team-members-link", href: `#${teamPath(projectId)}/members`, "aria-label": translate("phone_team_members") } });
  const badge = el("span", { class: "team-badge", attrs: { id: "team-requests-badge", hidden: "" } });
  membersLink.append(badge);
  const bar = topBar("", "#/", membersLink);
  bar.querySelector("h1")?.replaceWith(title);
  const notice = el("p", { class: "hint team-notice", attrs: { id: "team-notice" } });
  const status = el("p", { class: "hint", attrs: { id: "team-status" } });
  const list = el("div", { class: "messages", attrs: { id: "messages" } });

  const input = el("textarea", { attrs: { id: "team-input", rows: "1", placeholder: translate("phone_team_placeholder") } });
  const send = el("button", { class: "send", text: translate("phone_send"), attrs: { id: "team-send", type: "submit" } });
  const command = el("button", { class: "team-command", text: `▶ ${translate("team_command")}`, attrs: { id: "team-command", type: "button", hidden: "" } });
  const sendError = el("p", { class: "error", attrs: { id: "team-send-error", role: "alert" } });
  const form = el("form", { class: "composer" }, el("div", { class: "row" }, input, command, send), sendError);

  let project: TeamProject | null = null;
  // A tapped answer to Claude's question: from the owner a command for the desktop, from a member chat.
  const actions: MessageActions = { answer: (option) => sendTeamMessage(projectId, option, project?.team?.ownerUid === self.uid) };
  let messages: ChatMessage[] = [];
  let sending = false;
  let stopRequests: (() => void) | null = null;

  const submit = (asCommand: boolean): void => {
    const text = input.value.trim();
    if (sending || !text) return;
    sending = true;
    send.disabled = command.disabled = true;
    sendError.textContent = "";
    sendTeamMessage(projectId, text, asCommand)
      .then(() => (input.value = ""))
      .catch((e: unknown) => (sendError.textContent = translate("phone_send_failed", { error: errorText(e) })))
      .finally(() => {
        sending = false;
        send.disabled = command.disabled = false;
      });
  };
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    submit(false);
  });
  command.addEventListener("click", () => submit(true));

  let marking = false;
  const markShown = (): void => {
    if (marking || document.visibilityState !== "visible" || !project?.team) return;
    const users = messages.filter((m) => m.role === "user").map((m) => ({ id: m.id, readBy: m.chat.readBy }));
    const ids = messagesToMarkRead(users, self.uid);
    if (!ids.length) return;
    marking = true;
    markRead(projectId, ids)
      .catch((e: unknown) => console.error("[team] marking read failed:", e))
      .finally(() => (marking = false));
  };
  const onVisible = (): void => markShown();
  document.addEventListener("visibilitychange", onVisible);

  const render = (): void => {
    const team = project?.team;
    if (!team) return;
    const atBottom = list.scrollHeight - list.scrollTop - list.clientHeight < 40;
    const ordered = conversationOrder(messages);
    const lastStatus = ordered.filter((m) => m.role === "status").at(-1);
    const views = ordered
      .map((m) => (m.role === "user" ? chatBubble(m as ChatMessage, team, self.uid) : m.role === "system" ? teamSystemLine(m as ChatMessage) : messageView(m, actions)))
      .filter((v): v is HTMLElement => v !== null);
    if (lastStatus) views.push(statusCard(lastStatus));
    list.replaceChildren(...views);
    if (!views.length) list.append(el("p", { class: "hint", text: translate("phone_team_no_messages") }));
    if (atBottom || lastStatus) list.scrollTop = list.scrollHeight;
    markShown();
  };

  const stopProject = watchTeamProject(
    projectId,
    (p) => {
      project = p;
      title.textContent = p ? p.name || "(unnamed)" : translate("phone_project_missing");
      const team = p?.team;
      const owner = team?.ownerUid === self.uid;
      form.hidden = !team;
      command.hidden = !owner;
      status.textContent = !p || team ? "" : translate("phone_team_gone");
      notice.textContent = !team
        ? ""
        : owner
          ? translate("team_chat_notice")
          : translate("phone_team_notice_member", { count: team.members.length });
      if (owner && !stopRequests) {
        stopRequests = watchPendingRequests(
          projectId,
          (requests) => {
            badge.textContent = String(requests.length);
            badge.hidden = requests.length === 0;
          },
          (e) => console.error("[team] join requests:", e),
        );
      }
      render();
    },
    // A member who left or was removed can no longer read the project.
    (e) => {
      form.hidden = true;
      status.textContent = translate("phone_team_failed", { error: e.message });
    },
  );
  const listenMessages = (fresh?: () => void, failed?: (e: Error) => void): (() => void) =>
    watchTeamMessages(
      projectId,
      (found) => {
        messages = found;
        render();
      },
      (e) => {
        status.textContent = translate("phone_messages_failed", { error: e.message });
        failed?.(e);
      },
      fresh,
    );
  let stopMessages = listenMessages();
  // The chat starts its listener again, which reads the messages from the cloud.
  const pull = pullToRefresh(
    list,
    () => list.scrollTop <= 0,
    () =>
      new Promise((resolve, reject) => {
        stopMessages();
        stopMessages = listenMessages(resolve, reject);
      }),
  );

  const element = el("main", { class: "screen conversation team" }, bar, notice, status, pull.element, list, form);
  return {
    element,
    dispose: () => {
      document.removeEventListener("visibilitychange", onVisible);
      stopRequests?.();
      pull.dispose();
      stopProject();
      stopMessages();
    },
  };
}
