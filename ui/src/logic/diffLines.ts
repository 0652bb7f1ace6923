// The lines of an Edit shown as a diff: every old line removed, then every new line added.

export interface DiffLine {
  kind: "old" | "new";
  text: string;
}

function lines(value: unknown): string[] {
  return typeof value === "string" && value !== "" ? value.split(/\r?\n/) : [];
}

/** Null when neither side has text, which the view shows as "no diff data". */
export function editDiffLines(oldString: unknown, newString: unknown): DiffLine[] | null {
  const removed = lines(oldString);
  const added = lines(newString);
  if (removed.length === 0 && added.length === 0) return null;
  return [...removed.map((text) => ({ kind: "old" as const, text })), ...added.map((text) => ({ kind: "new" as const, text }))];
}
