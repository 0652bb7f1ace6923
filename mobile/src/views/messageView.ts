// How one message or the running status looks on the phone. All document text goes in as textContent.
import { el } from "../dom";
import { translate } from "../i18n";
import { costLine, statusLines } from "../approvalsModel";
import { formatSize, splitCodeFences, type Message } from "../model";

function answerBody(text: string): HTMLElement {
  const body = el("div", { class: "body" });
  for (const part of splitCodeFences(text)) {
    body.append(part.code ? el("pre", {}, el("code", { text: part.text })) : el("p", { text: part.text }));
  }
  return body;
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

export function messageView(m: Message): HTMLElement | null {
  const attrs = { "data-id": m.id, "data-role": m.role };
  switch (m.role) {
    case "user": {
      const label = m.attachmentName ? `📎 ${m.attachmentName}${m.text ? ` ${m.text}` : ""}` : m.text;
      return el("div", { class: "msg user", attrs }, el("p", { text: label }));
    }
    case "assistant":
      return el("div", { class: "msg assistant", attrs }, answerBody(m.text), sentFileLink(m), costNote(m));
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
    { class: "status", attrs: { id: "run-status", "data-id": m.id } },
    el("p", { class: "headline" }, el("span", { class: "spinner", attrs: { "aria-hidden": "true" } }), m.text),
    ...statusLines(m.retry, m.rateLimit, Date.now(), translate).map((line) => el("p", { class: "run-line", text: line })),
    m.steps.length ? steps : null,
    m.todos.length ? todos : null,
  );
}
