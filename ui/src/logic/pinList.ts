// A project's pin list, merged from the folder's shared collection and the project's own older one.

export interface Pin {
  id: string;
  type: string;
  content: string;
  description: string;
  tag: string;
  createdAt: number;
  _source: "shared" | "legacy";
}

/**
 * Shared pins first, then legacy ones; the first pin of each type and content wins; then ordered by
 * creation time (a stable sort keeps equal times in that order).
 */
export function mergePins(shared: readonly Pin[], legacy: readonly Pin[]): Pin[] {
  const seen = new Set<string>();
  const out: Pin[] = [];
  for (const pin of [...shared, ...legacy]) {
    const key = `${pin.type}\u0000${pin.content}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(pin);
  }
  return out.sort((a, b) => a.createdAt - b.createdAt);
}

const kGroupOrder = ["VERSION", "BUILD", "LINK", "NOTE", "FILE", "CRED"] as const;
export type PinGroup = (typeof kGroupOrder)[number];

/** Pins by sheet group in display order; a pin without type is a note, unknown types are left out. */
export function groupPins(pins: readonly Pin[]): { type: PinGroup; pins: Pin[] }[] {
  return kGroupOrder
    .map((type) => ({ type, pins: pins.filter((p) => (p.type || "NOTE") === type) }))
    .filter((g) => g.pins.length > 0);
}
