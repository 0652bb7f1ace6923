// A project's permission requests on the phone, above the composer: what Claude wants to run, with
// Allow / Deny / "Allow this tool for this run" while it waits, and who answered once answered.
import "./approvals.css";
import { answerRequest, watchRequests } from "../approvalsCloud";
import { clock, outcomeText, type PhoneRequest } from "../approvalsModel";
import { el, errorText } from "../dom";
import { translate } from "../i18n";
import type { Behavior } from "../../../ui/src/logic/approvalRules";

function phoneName(): string {
  const ua = navigator.userAgent;
  if (/Android/i.test(ua)) return "Android phone";
  if (/iPhone|iPad|iPod/i.test(ua)) return "iPhone";
  return "Phone";
}

export interface ApprovalsPanel {
  element: HTMLElement;
  /** Whether the project runs: a request still pending without a run is left over and takes no answer. */
  setRunning(running: boolean): void;
  dispose: () => void;
}

export function approvalsPanel(projectId: string): ApprovalsPanel {
  const element = el("section", { class: "approvals", attrs: { id: "approvals" } });
  const failures = new Map<string, string>();
  const busy = new Set<string>();
  let requests: PhoneRequest[] = [];
  let running = true;

  const answer = (r: PhoneRequest, behavior: Behavior, forRun: boolean): void => {
    busy.add(r.id);
    failures.delete(r.id);
    render();
    answerRequest(projectId, r.id, behavior, forRun, phoneName()).then(
      () => busy.delete(r.id),
      (e: unknown) => {
        busy.delete(r.id);
        // Refused: another client answered first, and the card shows who once the listener says so.
        failures.set(r.id, translate("phone_approval_not_sent", { error: errorText(e) }));
        render();
      },
    );
  };

  const card = (r: PhoneRequest): HTMLElement => {
    const outcome = outcomeText(r, translate) ?? (running ? null : translate("phone_approval_closed"));
    const tone = r.status === "allowed" ? "allowed" : r.status === "pending" ? "" : "denied";
    const node = el(
      "div",
      { class: `approval ${r.status}`, attrs: { "data-request-id": r.id } },
      el("p", { class: "approval-title" }, translate("approval_title", { tool: r.toolName }), r.createdAtMs ? el("span", { class: "approval-time", text: clock(r.createdAtMs) }) : null),
      r.summary ? el("p", { class: "approval-summary" }, el("code", { text: r.summary })) : null,
      r.detail && r.detail !== r.summary ? el("pre", { class: "approval-detail", text: r.detail }) : null,
    );
    if (outcome) {
      node.append(el("p", { class: `approval-outcome ${tone}`, text: outcome }));
      return node;
    }
    const button = (cls: string, label: string, behavior: Behavior, forRun: boolean): HTMLButtonElement => {
      const b = el("button", { class: cls, text: label, attrs: { type: "button" } });
      b.disabled = busy.has(r.id);
      b.addEventListener("click", () => answer(r, behavior, forRun));
      return b;
    };
    node.append(
      el(
        "div",
        { class: "approval-actions" },
        button("approval-allow", translate("approval_allow"), "allow", false),
        button("approval-deny", translate("approval_deny"), "deny", false),
        button("approval-allow-run", translate("approval_allow_run", { tool: r.toolName }), "allow", true),
      ),
    );
    const failure = failures.get(r.id);
    if (failure) node.append(el("p", { class: "approval-outcome denied", text: failure }));
    return node;
  };

  function render(): void {
    element.replaceChildren(...requests.map(card));
    element.hidden = requests.length === 0;
  }

  const stop = watchRequests(
    projectId,
    (list) => {
      requests = list;
      render();
    },
    (e) => {
      element.hidden = false;
      element.replaceChildren(el("p", { class: "hint", text: translate("phone_requests_failed", { error: e.message }) }));
    },
  );
  render();
  return {
    element,
    setRunning(next) {
      if (next === running) return;
      running = next;
      render();
    },
    dispose: stop,
  };
}
