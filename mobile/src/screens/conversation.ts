// One project's conversation: the messages, the run in progress (followed live), the composer and Stop.
// A snapshot rebuilds only the messages whose shown fields changed; every other element stays as it is.
import { requestStop, sendFile, sendText, watchMessages, watchProject } from "../cloud";
import { el, errorText, placeChildren, topBar } from "../dom";
import { translate } from "../i18n";
import { conversationOrder, deliveryStates, type DeliveryState, type Message, type Project } from "../model";
import type { Screen } from "../router";
import { approvalsPanel } from "../views/approvals";
import { composer } from "../views/composer";
import { lazyAnswers } from "../views/lazyAnswers";
import { messageView, statusCard, type MessageActions } from "../views/messageView";
import { pullToRefresh } from "../views/pullToRefresh";

interface ShownView {
  key: string;
  node: HTMLElement;
}

/** What a message's view shows; its time is left out, so the cloud's final time redraws nothing. */
function viewKey(m: Message): string {
  return JSON.stringify([m.role, m.text, m.attachmentName, m.steps, m.todos, m.sentFile, m.tools, m.questions, m.retry, m.rateLimit, m.runCost]);
}

const kDeliveryKeys: Readonly<Record<DeliveryState, string>> = {
  sending: "phone_state_sending",
  queued: "phone_state_queued",
  running: "phone_state_running",
};

export function conversationScreen(projectId: string): Screen {
  const title = el("h1");
  const stopButton = el("button", { class: "stop", text: translate("phone_stop"), attrs: { id: "stop-button", type: "button", hidden: "" } });
  const pinsLink = el("a", { class: "pins-link", text: `📌 ${translate("pins_title")}`, attrs: { id: "pins-link", href: `#/p/${encodeURIComponent(projectId)}/pins` } });
  const bar = topBar("", "#/", pinsLink, stopButton);
  bar.querySelector("h1")?.replaceWith(title);
  const list = el("div", { class: "messages", attrs: { id: "messages", role: "log", "aria-label": translate("phone_messages") } });
  const empty = el("p", { class: "hint", text: translate("phone_no_messages") });
  const notice = el("p", { class: "hint", attrs: { id: "conversation-status" } });
  const box = composer(projectId, (text, file) => (file ? sendFile(projectId, file, text) : sendText(projectId, text)));
  const lazy = lazyAnswers(list);
  const actions: MessageActions = { answer: (option) => sendText(projectId, option), renderLater: (body, markdown, id) => lazy.renderLater(body, markdown, id) };

  let project: Project | null = null;
  let messages: Message[] = [];
  let lastStatus: Message | undefined;
  let stopping = false;
  const shown = new Map<string, ShownView>();
  const marks = new Map<string, HTMLElement>();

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

  /** The view of a message, made again only when what it shows changed. */
  const viewOf = (m: Message, make: () => HTMLElement | null): HTMLElement | null => {
    const key = viewKey(m);
    const old = shown.get(m.id);
    if (old && old.key === key) return old.node;
    const node = make();
    if (node) shown.set(m.id, { key, node });
    else shown.delete(m.id);
    return node;
  };

  /** The delivery line under a prompt: one small element per prompt, changed in place. */
  const markDelivery = (node: HTMLElement, id: string, state: DeliveryState | undefined): void => {
    let mark = marks.get(id);
    if (!state) {
      mark?.remove();
      marks.delete(id);
      return;
    }
    if (!mark) {
      mark = el("p", { class: "delivery" });
      marks.set(id, mark);
    }
    if (mark.parentElement !== node) node.append(mark);
    mark.dataset["state"] = state;
    const text = translate(kDeliveryKeys[state]);
    if (mark.textContent !== text) mark.textContent = text;
  };

  const render = (): void => {
    const atBottom = list.scrollHeight - list.scrollTop - list.clientHeight < 40;
    const ordered = conversationOrder(messages);
    lastStatus = ordered.filter((m) => m.role === "status").at(-1);
    const states = deliveryStates(ordered, Boolean(project?.processing));
    const nodes: HTMLElement[] = [];
    const live = new Set<string>();
    for (const m of ordered) {
      if (m.role === "status") continue;
      const node = viewOf(m, () => messageView(m, actions));
      if (!node) continue;
      live.add(m.id);
      if (m.role === "user") markDelivery(node, m.id, states.get(m.id));
      nodes.push(node);
    }
    if (lastStatus) {
      const status = lastStatus;
      const node = viewOf(status, () => statusCard(status));
      if (node) {
        live.add(status.id);
        nodes.push(node);
      }
    }
    for (const id of [...shown.keys()]) if (!live.has(id)) shown.delete(id);
    for (const id of [...marks.keys()]) if (!live.has(id)) marks.delete(id);
    if (nodes.length === 0) nodes.push(empty);
    const grew = nodes.at(-1) !== list.lastElementChild;
    placeChildren(list, nodes);
    showRunState();
    // A reader at the bottom stays there whatever changed below (an answer can arrive above the run's
    // status card, which stays last); a run starting brings the reader down to it.
    const follow = atBottom || Boolean(lastStatus && grew);
    if (follow) list.scrollTop = list.scrollHeight;
    // What the reader sees now is shown whole at once; the rest renders as it comes near.
    lazy.renderVisible();
    // Rendered, the answers in view stand at their real height rather than the estimate.
    if (follow) list.scrollTop = list.scrollHeight;
  };

  const listenProject = (): (() => void) => watchProject(
    projectId,
    (p) => {
      const wasProcessing = project?.processing;
      project = p;
      title.textContent = p ? p.name : translate("phone_project_missing");
      if (p?.processing !== wasProcessing) render();
      else showRunState();
    },
    (e) => (notice.textContent = translate("phone_project_failed", { error: e.message })),
  );
  const listenMessages = (fresh?: () => void, failed?: (e: Error) => void): (() => void) =>
    watchMessages(
      projectId,
      (next) => {
        messages = next;
        render();
      },
      (e) => {
        notice.textContent = translate("phone_messages_failed", { error: e.message });
        failed?.(e);
      },
      fresh,
    );
  let stopProject = listenProject();
  let stopMessages = listenMessages();
  // Both listeners start again; the conversation is current once the cloud has answered its messages.
  const pull = pullToRefresh(
    list,
    () => list.scrollTop <= 0,
    () =>
      new Promise((resolve, reject) => {
        stopProject();
        stopMessages();
        stopProject = listenProject();
        stopMessages = listenMessages(resolve, reject);
      }),
  );

  const element = el("main", { class: "screen conversation" }, bar, notice, pull.element, list, approvals.element, box.element);
  return {
    element,
    dispose: () => {
      approvals.dispose();
      box.dispose();
      lazy.dispose();
      pull.dispose();
      stopProject();
      stopMessages();
    },
  };
}
