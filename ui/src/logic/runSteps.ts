// How a run's progress reads on the phone: steps taken from the answer text or from tool uses.

const kMaxStepLength = 100;
const kMaxDetailLength = 40;

/**
 * A step from answer text: its first non-blank line, trimmed, without leading "#" marks and the spaces
 * after them, without "**" and backticks; cut to 100 characters plus "...". Null when nothing is left.
 */
export function stepFromText(text: string): string | null {
  const line = text.split("\n").find((l) => l.trim() !== "");
  if (line === undefined) return null;
  const plain = line
    .trim()
    .replace(/^#+\s*/, "")
    .replace(/\*\*/g, "")
    .replace(/`/g, "")
    .trim();
  if (plain === "") return null;
  return plain.length > kMaxStepLength ? `${plain.slice(0, kMaxStepLength)}...` : plain;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The detail shown for a tool use: file path, else command, else pattern; long ones keep their end. */
export function toolDetail(event: Readonly<Record<string, unknown>>): string {
  const detail = text(event["file_path"]) || text(event["command"]) || text(event["pattern"]);
  return detail.length > kMaxDetailLength ? `...${detail.slice(-kMaxDetailLength)}` : detail;
}

export interface Step {
  text: string;
  done: boolean;
}

/** Closes the open step and opens `next` (when given), as the status document shows them. */
export function takeStep(steps: readonly Step[], next: string | null): Step[] {
  const out = steps.map((s) => ({ ...s }));
  for (let i = out.length - 1; i >= 0; i--) {
    const step = out[i];
    if (step && !step.done) {
      step.done = true;
      break;
    }
  }
  if (next !== null && next !== "") out.push({ text: next, done: false });
  return out;
}
