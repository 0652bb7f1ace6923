// Sizes and slices for answers rendered as they come into view: how tall an answer not rendered yet
// should stand, and how its Markdown is cut into pieces small enough for one display frame.

/** Markdown rendered in one piece at most, unless a single part (a long code block) is larger. */
export const kSliceChars = 800;

/**
 * Parts joined into pieces of at most `limit` characters, in order and whole: parts rendered
 * together cost less than one by one, and a piece never splits a part.
 */
export function sliceParts(parts: readonly string[], limit: number): string[] {
  const slices: string[] = [];
  let current = "";
  for (const part of parts) {
    if (part === "") continue;
    if (current !== "" && current.length + part.length > limit) {
      slices.push(current);
      current = "";
    }
    current += part;
  }
  if (current !== "") slices.push(current);
  return slices;
}

/** Line height of answer text on a phone, and characters a line holds at a phone's width. */
const kLinePx = 21;
const kCharsPerLine = 40;
const kMaxEstimatePx = 6_000;

/** Roughly how tall an answer's text stands on a phone: enough for a steady scroll height before it renders. */
export function estimatedAnswerHeight(markdown: string): number {
  if (markdown === "") return 0;
  const lines = markdown.split("\n").reduce((sum, line) => sum + 1 + Math.floor(line.length / kCharsPerLine), 0);
  return Math.min(lines * kLinePx, kMaxEstimatePx);
}

/**
 * The height each answer had when last shown, per width: an answer shown again at the same width
 * stands exactly as tall before it renders. Bounded; the oldest entries go first.
 */
export class RememberedHeights {
  private readonly heights = new Map<string, number>();

  constructor(private readonly limit: number) {}

  private static key(id: string, width: number): string {
    return `${Math.round(width)}:${id}`;
  }

  get(id: string, width: number): number | null {
    return this.heights.get(RememberedHeights.key(id, width)) ?? null;
  }

  set(id: string, width: number, height: number): void {
    if (!(height > 0) || !Number.isFinite(height)) return;
    const key = RememberedHeights.key(id, width);
    this.heights.delete(key);
    this.heights.set(key, height);
    while (this.heights.size > this.limit) {
      const oldest = this.heights.keys().next().value;
      if (oldest === undefined) break;
      this.heights.delete(oldest);
    }
  }
}
