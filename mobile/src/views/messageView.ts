// How one message or the running status looks on the phone: answers as the desktop shows them
// (Markdown with highlighted code, through the renderer and sanitiser settings the page uses), the
// run's tools with their detail and edits, question cards answered with a tap, sent files as downloads.
// Everything else from a document goes in as textContent.
import type { ToolStep } from "../../../ui/src/logic/answerDetails";
import type { Question } from "../../../ui/src/logic/questions";
import { costLine, statusLines } from "../approvalsModel";
import { el } from "../dom";
import { translate } from "../i18n";
import { formatSize, type Message } from "../model";
import { renderAnswerMarkdown } from "./answerMarkup";

/** What a message view can do beyond showing: answer a question card, render an answer when it is needed. */
export interface MessageActions {
  answer(option: string): Promise<void>;
  /**
   * Renders the answer's Markdown into its body (already inside its bubble) once it comes near the
   * visible list; without it, at once.
   */
  renderLater?(body: HTMLElement, markdown: string, id: string): void;
}

function sentFileLink(m: Message): HTMLElement | null {
  const f = m.sentFile;
  if (!f) return null;
  if (f.expired) return el("p", { class: "file expired", text: translate("phone_file_expired", { name: f.name }) });
  return el("a", {
    class: "file",
    text: `⬇ ${f.name} · ${formatSize(f.size)}`,
    attrs: { href: f.url, target: "_blank", rel: "noopener noreferrer", download: f.name },
  });
}

function costNote(m: Message): HTMLElement | null {
  const line = costLine(m.runCost, translate);
  return line ? el("p", { class: "cost", text: line }) : null;
}

function toolRow(step: ToolStep): HTMLElement {
  const parts = (): HTMLElement[] => [el("span", { class: "tool-name", text: step.tool }), el("span", { class: "tool-detail", text: step.detail })];
  // Only an edit opens (to its lines); other steps are a plain line, not a control.
  if (step.diff.length === 0) return el("div", { class: "tool-step" }, ...parts());
  const summary = el("summary", {}, ...parts());
  const code = el("code", { class: "diff" });
  for (const line of step.diff) {
    code.append(el("span", { class: line.kind === "old" ? "diff-old" : "diff-new", text: `${line.kind === "old" ? "-" : "+"} ${line.text}\n` }));
  }
  return el("details", { class: "tool-step" }, summary, el("pre", { attrs: { tabindex: "0" } }, code));
}

function toolList(tools: ToolStep[]): HTMLElement | null {
  if (tools.length === 0) return null;
  return el(
    "details",
    { class: "tools" },
    el("summary", { text: translate("phone_tools_used", { count: tools.length }) }),
    ...tools.map(toolRow),
  );
}

function questionCard(questions: Question[], actions: MessageActions): HTMLElement | null {
  if (questions.length === 0) return null;
  const card = el("div", { class: "question-card" });
  const buttons: HTMLButtonElement[] = [];
  const status = el("p", { class: "hint", attrs: { role: "status" } });
  for (const q of questions) {
    const block = el("div", { class: "question-block" }, el("p", { class: "question-text", text: `❓ ${q.text}` }));
    for (const option of q.options) {
      const button = el(
        "button",
        { class: "question-option", attrs: { type: "button" } },
        el("strong", { text: option.label }),
        option.description ? el("span", { class: "option-desc", text: option.description }) : null,
      );
      button.addEventListener("click", () => {
        for (const b of buttons) b.disabled = true;
        button.classList.add("chosen");
        status.textContent = translate("phone_question_sending");
        actions
          .answer(option.label)
          .then(() => (status.textContent = translate("phone_question_sent", { option: option.label })))
          .catch((e: unknown) => {
            for (const b of buttons) b.disabled = false;
            button.classList.remove("chosen");
            status.textContent = translate("phone_send_failed", { error: e instanceof Error ? e.message : String(e) });
          });
      });
      buttons.push(button);
      block.append(button);
    }
    card.append(block);
  }
  card.append(status);
  return card;
}

export function messageView(m: Message, actions: MessageActions): HTMLElement | null {
  const attrs = { "data-id": m.id, "data-role": m.role };
  switch (m.role) {
    case "user": {
      const label = m.attachmentName ? `📎 ${m.attachmentName}${m.text ? ` ${m.text}` : ""}` : m.text;
      return el("div", { class: "msg user", attrs }, el("p", { text: label }));
    }
    case "assistant": {
      const body = el("div", { class: "body markdown" });
      const bubble = el("div", { class: "msg assistant", attrs }, toolList(m.tools), body, questionCard(m.questions, actions), sentFileLink(m), costNote(m));
      if (actions.renderLater) actions.renderLater(body, m.text, m.id);
      else body.append(renderAnswerMarkdown(m.text));
      return bubble;
    }
    case "error":
      return el("div", { class: "msg error", attrs }, el("p", { text: m.text }));
    case "system":
      return el("div", { class: "msg system", attrs, text: m.text });
    case "divider":
      return el("div", { class: "divider", attrs, text: translate("phone_session_reset") });
    case "status":
      return null; // shown by statusCard
  }
}

/** The run in progress: its headline, steps (the newest still going) and task list. */
export function statusCard(m: Message): HTMLElement {
  const steps = el("ol", { class: "steps" });
  for (const s of m.steps) {
    steps.append(el("li", { class: s.done ? "done" : "current", text: s.text }));
  }
  const todos = el("ul", { class: "todos" });
  for (const t of m.todos) todos.append(el("li", { class: t.status, text: t.content }));
  return el(
    "section",
    { class: "status", attrs: { id: "run-status", "data-id": m.id, "aria-live": "polite" } },
    el("p", { class: "headline" }, el("span", { class: "spinner", attrs: { "aria-hidden": "true" } }), m.text),
    ...statusLines(m.retry, m.rateLimit, Date.now(), translate).map((line) => el("p", { class: "run-line", text: line })),
    m.steps.length ? steps : null,
    m.todos.length ? todos : null,
  );
}
