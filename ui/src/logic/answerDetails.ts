// What an answer document carries for the phones besides its text: the tools the run used, each with
// its detail and, for an edit, the changed lines; and the questions Claude asked, whose options a phone
// answers with a tap. Written by the desktop and read back by the phone with the same rules. A
// document has a size limit and a run may use hundreds of tools, so both are bounded.
import { isRecord } from "./cloudValues";
import { editDiffLines, type DiffLine } from "./diffLines";
import { readQuestions, type Question } from "./questions";
import { toolBlockDetail, toolName, type ToolUseFields } from "./toolDetail";

export interface ToolStep {
  tool: string;
  detail: string;
  /** The changed lines of an Edit, cut to kMaxDiffLines; empty for other tools. */
  diff: DiffLine[];
}

export const kMaxToolSteps = 40;
export const kMaxDiffLines = 60;
const kMaxLineLength = 300;

const cut = (text: string): string => (text.length > kMaxLineLength ? `${text.slice(0, kMaxLineLength)}…` : text);

/** The step a tool use adds to the answer document. */
export function toolStepOf(event: ToolUseFields): ToolStep {
  const tool = toolName(event);
  const diff = tool === "Edit" || tool === "MultiEdit" ? (editDiffLines(event.old_string, event.new_string) ?? []) : [];
  return { tool: cut(tool), detail: cut(toolBlockDetail(event)), diff: diff.slice(0, kMaxDiffLines).map((l) => ({ kind: l.kind, text: cut(l.text) })) };
}

/** Adds a step, keeping the first steps and the newest: the list never grows past kMaxToolSteps. */
export function addToolStep(steps: readonly ToolStep[], step: ToolStep): ToolStep[] {
  const next = [...steps, step];
  return next.length > kMaxToolSteps ? [...next.slice(0, kMaxToolSteps / 2), ...next.slice(-kMaxToolSteps / 2)] : next;
}

/** The tool steps of a document, each field checked; a malformed entry is dropped. */
export function readToolSteps(value: unknown): ToolStep[] {
  if (!Array.isArray(value)) return [];
  const steps: ToolStep[] = [];
  for (const raw of value.slice(0, kMaxToolSteps)) {
    if (!isRecord(raw) || typeof raw["tool"] !== "string") continue;
    const diff: DiffLine[] = [];
    if (Array.isArray(raw["diff"])) {
      for (const line of raw["diff"].slice(0, kMaxDiffLines)) {
        if (isRecord(line) && (line["kind"] === "old" || line["kind"] === "new") && typeof line["text"] === "string") {
          diff.push({ kind: line["kind"], text: line["text"] });
        }
      }
    }
    steps.push({ tool: raw["tool"], detail: typeof raw["detail"] === "string" ? raw["detail"] : "", diff });
  }
  return steps;
}

/** The questions as the document stores them: the shape AskUserQuestion takes, so one reader serves both. */
export function questionsField(questions: readonly Question[]): Record<string, unknown>[] {
  return questions.map((q) => ({ question: q.text, options: q.options.map((o) => ({ label: o.label, description: o.description })) }));
}

/** The questions of a document; options without a label cannot be tapped and are left out. */
export function readAnswerQuestions(value: unknown): Question[] {
  const questions = readQuestions({ questions: value }) ?? [];
  return questions.map((q) => ({ ...q, options: q.options.filter((o) => o.label.trim() !== "") })).filter((q) => q.text || q.options.length);
}
