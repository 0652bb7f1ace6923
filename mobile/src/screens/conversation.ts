// One project's conversation: the messages, the run in progress (followed live), the composer and Stop.
import { requestStop, sendFile, sendText, watchMessages, watchProject } from "../cloud";
import { el, errorText, topBar } from "../dom";
import { conversationOrder, type Message, type Project } from "../model";
import { translate } from "../i18n";
import type { Screen } from "../router";
import { approvalsPanel } from "../views/approvals";
import { composer } from "../views/composer";
import { messageView, statusCard } from "../views/messageView";

export function conversationScreen(projectId: string): Screen {
  const title = el("h1");
  const stopButton = el("button", { class: "stop", text: translate("phone_stop"), attrs: { id: "stop-button", type: "button", hidden: "" } });
  const pinsLink = el("a", { class: "pins-link", text: `📌 ${translate("pins_title")}`, attrs: { id: "pins-link", href: `#/p/${encodeURIComponent(projectId)}/pins` } });
  const bar = topBar("", "#/", pinsLink, stopButton);
  bar.querySelector("h1")?.replaceWith(title);
  const list = el("div", { class: "messages", attrs: { id: "messages" } });
  const notice = el("p", { class: "hint", attrs: { id: "conversation-status" } });
  const box = composer((text, file) => (file ? sendFile(projectId, file, text) : sendText(projectId, text)));

  let project: Project | null = null;
  let lastStatus: Message | undefined;
  let stopping = false;

  /** Stop shows while the project runs or a status document is there; Send turns into Queue. */
  const approvals = approvalsPanel(projectId);
  const showRunState = (): void => {
    const running = Boolean(project?.processing || lastStatus);
    approvals.setRunning(running);
    if (!running) stopping = false;
    stopButton.hidden = !running;
    stopButton.disabled = stopping;
    stopButton.textContent = translate(stopping ? "phone_stopping" : "phone_stop");
    box.setBusy(running);
  };

  stopButton.addEventListener("click", () => {
    stopping = true;
    showRunState();
    requestStop(projectId).catch((e: unknown) => {
      stopping = false;
      notice.textContent = translate("phone_stop_failed", { error: errorText(e) });
      showRunState();
    });
  });

  const render = (messages: Message[]): void => {
    const atBottom = list.scrollHeight - list.scrollTop - list.clientHeight < 40;
    const ordered = conversationOrder(messages);
    lastStatus = ordered.filter((m) => m.role === "status").at(-1);
    const views = ordered.map(messageView).filter((v): v is HTMLElement => v !== null);
    if (lastStatus) views.push(statusCard(lastStatus));
    list.replaceChildren(...views);
    if (!views.length) list.append(el("p", { class: "hint", text: translate("phone_no_messages") }));
    showRunState();
    if (atBottom || lastStatus) list.scrollTop = list.scrollHeight;
  };

  const stopProject = watchProject(
    projectId,
    (p) => {
      project = p;
      title.textContent = p ? p.name : translate("phone_project_missing");
      showRunState();
    },
    (e) => (notice.textContent = translate("phone_project_failed", { error: e.message })),
  );
  const stopMessages = watchMessages(projectId, render, (e) => (notice.textContent = translate("phone_messages_failed", { error: e.message })));

  const element = el("main", { class: "screen conversation" }, bar, notice, list, approvals.element, box.element);
  return {
    element,
    dispose: () => {
      approvals.dispose();
      stopProject();
      stopMessages();
    },
  };
}
