// One block per tool Claude used, and question cards for AskUserQuestion. Paths, commands and code
// come from Claude's output: they go in as text, or as highlighted markup that passes the sanitiser.
import { translate } from "../i18n";
import { languageForPath } from "../logic/codeLanguage";
import { editDiffLines } from "../logic/diffLines";
import { optionLabels, readQuestions, type Question } from "../logic/questions";
import { toolBlockDetail, toolName, type ToolUseFields } from "../logic/toolDetail";
import { flushTextBlocks } from "./assistantText";
import { scrollToBottom } from "./conversation";
import { toolCodeMarkup } from "../markup/highlight";
import { sanitizedFragment } from "../markup/markdown";

type ProjectArg = string | null | undefined;

function div(className: string, text?: string): HTMLElement {
  const el = document.createElement("div");
  el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

function str(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function codeBlock(code: string, language: string | null): HTMLElement {
  const pre = document.createElement("pre");
  const el = document.createElement("code");
  if (language) el.className = `hljs language-${language}`;
  el.appendChild(sanitizedFragment(toolCodeMarkup(code, language)));
  pre.appendChild(el);
  return pre;
}

function diffBlock(oldString: unknown, newString: unknown): HTMLElement {
  const pre = document.createElement("pre");
  const code = document.createElement("code");
  const lines = editDiffLines(oldString, newString);
  if (!lines) {
    code.textContent = translate("no_diff_data");
  } else {
    for (const line of lines) {
      const el = document.createElement("span");
      el.className = line.kind === "old" ? "diff-old" : "diff-new";
      el.textContent = `${line.kind === "old" ? "-" : "+"} ${line.text}`;
      code.appendChild(el);
    }
  }
  pre.appendChild(code);
  return pre;
}

function toolBody(name: string, event: ToolUseFields): HTMLElement {
  const body = div("tool-body");
  const filePath = str(event.file_path);
  if (name === "Write" && typeof event.content === "string") {
    body.append(div("tool-filepath", filePath), codeBlock(event.content, languageForPath(filePath)));
  } else if (name === "Edit" || name === "MultiEdit") {
    body.append(div("tool-filepath", filePath), diffBlock(event.old_string, event.new_string));
  } else if (name === "Bash") {
    body.appendChild(div("tool-cmd", str(event.command)));
  } else if (name === "Read" || name === "Glob" || name === "Grep") {
    body.appendChild(div("tool-filepath", filePath || str(event.pattern) || str(event.query)));
  } else if (event.input && typeof event.input === "object") {
    body.appendChild(codeBlock(JSON.stringify(event.input, null, 2), "json"));
  }
  return body;
}

function questionCard(questions: Question[]): HTMLElement {
  const card = div("question-card");
  for (const q of questions) {
    const block = div("question-block");
    block.appendChild(div("question-header", `❓ ${q.text}`));
    if (q.options.length > 0) {
      const list = div("question-options");
      for (const option of q.options) {
        const row = div("question-option");
        const text = document.createElement("div");
        text.className = "option-text";
        const label = document.createElement("strong");
        label.textContent = option.label;
        text.appendChild(label);
        if (option.description) text.appendChild(div("option-desc", option.description));
        row.append(div("option-number", String(option.number)), text);
        list.appendChild(row);
      }
      block.appendChild(list);
    }
    card.appendChild(block);
  }
  return card;
}

/** Appends a tool block (or a question card) to an answer; the text block before it becomes final. */
export function appendToolBlock(container: HTMLElement, event: ToolUseFields, projectId?: ProjectArg): void {
  flushTextBlocks(container);
  const name = toolName(event);
  if (name === "AskUserQuestion") {
    const questions = readQuestions(event.input);
    if (questions) {
      window._lastQuestionOptions = optionLabels(questions);
      container.appendChild(questionCard(questions));
      scrollToBottom(projectId);
      return;
    }
  }
  const block = div("tool-block");
  if (window.vexloSettings?.toolBlocksExpanded) block.classList.add("open");
  const header = div("tool-header");
  header.append(div("tool-chevron", "▶"), div("tool-name", name), div("tool-detail", toolBlockDetail(event)));
  header.addEventListener("click", () => {
    block.classList.toggle("open");
    scrollToBottom(projectId);
  });
  const body = name === "AskUserQuestion" ? div("tool-body") : toolBody(name, event);
  block.append(header, body);
  container.appendChild(block);
  scrollToBottom(projectId);
}
