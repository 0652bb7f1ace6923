// Questions Claude asks through AskUserQuestion, read defensively from the tool's input.

export interface QuestionOption {
  number: number;
  label: string;
  description: string;
}

export interface Question {
  text: string;
  options: QuestionOption[];
}

function str(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** Null when the input carries no `questions` list; option numbers run on across the questions. */
export function readQuestions(input: unknown): Question[] | null {
  if (!input || typeof input !== "object") return null;
  const list = (input as Record<string, unknown>)["questions"];
  if (!Array.isArray(list)) return null;
  let next = 1;
  const questions: Question[] = [];
  for (const raw of list as unknown[]) {
    const q = raw && typeof raw === "object" ? (raw as Record<string, unknown>) : {};
    const options: QuestionOption[] = [];
    const rawOptions = q["options"];
    if (Array.isArray(rawOptions)) {
      for (const o of rawOptions as unknown[]) {
        const opt = o && typeof o === "object" ? (o as Record<string, unknown>) : { label: o };
        options.push({ number: next++, label: str(opt["label"]), description: str(opt["description"]) });
      }
    }
    questions.push({ text: str(q["question"]), options });
  }
  return questions;
}

export function optionLabels(questions: readonly Question[]): string[] {
  return questions.flatMap((q) => q.options.map((o) => o.label));
}
