// The card of one permission request in a project's conversation: the tool, the command or file, the
// detail in short, the project and the time, and the three answers. Request texts come from Claude and
// go in as text, never as markup.
import "./approval.css";
import { formatLogTime, translate } from "../i18n";
import type { Behavior, PermissionRequest } from "../logic/approvalRules";
import { scrollToBottom } from "./conversation";

export interface ApprovalCard {
  element: HTMLElement;
  /** The buttons go; the line says who answered, or why the request closed. */
  settle(text: string, tone: "allowed" | "denied" | "closed"): void;
  /** Buttons off while the desktop's own answer is on its way. */
  setBusy(busy: boolean): void;
}

export interface CardInfo {
  request: PermissionRequest;
  projectName: string;
  onAnswer(behavior: Behavior, allowToolForRun: boolean): void;
}

function node<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

/** Builds the card and appends it to `parent` (the run's answer, so it stands where the tool waits). */
export function appendApprovalCard(parent: HTMLElement, info: CardInfo, projectId: string): ApprovalCard {
  const { request } = info;
  const card = node("div", "approval-card");
  card.dataset["requestId"] = request.requestId;
  const head = node("div", "approval-head");
  head.append(
    node("span", "approval-title", translate("approval_title", { tool: request.toolName })),
    node("span", "approval-meta", `${info.projectName} · ${formatLogTime()}`),
  );
  card.append(head);
  if (request.summary) card.append(node("div", "approval-summary", request.summary));
  if (request.detail && request.detail !== request.summary) card.append(node("pre", "approval-detail", request.detail));
  const actions = node("div", "approval-actions");
  const button = (className: string, text: string, behavior: Behavior, forRun: boolean): HTMLButtonElement => {
    const b = node("button", className, text);
    b.type = "button";
    b.addEventListener("click", () => info.onAnswer(behavior, forRun));
    return b;
  };
  actions.append(
    button("approval-allow", translate("approval_allow"), "allow", false),
    button("approval-deny", translate("approval_deny"), "deny", false),
    button("approval-allow-run", translate("approval_allow_run", { tool: request.toolName }), "allow", true),
  );
  const outcome = node("div", "approval-outcome");
  card.append(actions, outcome);
  parent.appendChild(card);
  scrollToBottom(projectId);
  return {
    element: card,
    settle(text, tone) {
      actions.remove();
      outcome.textContent = text;
      outcome.className = `approval-outcome ${tone}`;
      card.classList.add("answered");
    },
    setBusy(busy) {
      for (const b of actions.querySelectorAll("button")) b.disabled = busy;
    },
  };
}
