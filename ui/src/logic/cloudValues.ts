// Readers for values that come out of cloud documents. Any client of the account can write those
// documents, so a field is taken only when it has the expected type; anything else counts as absent.

export function textOrNull(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

export function textOr(value: unknown, fallback: string): string {
  return typeof value === "string" ? value : fallback;
}

export function boolOr(value: unknown, fallback: boolean): boolean {
  return typeof value === "boolean" ? value : fallback;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Texts of an array, other members dropped; a non-array gives an empty list. */
export function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
}

const kMaxTurnLimit = 0xffffffff;

/** A turn limit the runner accepts: a whole number from 1 to 2^32 - 1; anything else is no limit (0). */
export function turnLimit(value: unknown): number {
  return typeof value === "number" && Number.isInteger(value) && value > 0 && value <= kMaxTurnLimit ? value : 0;
}

/**
 * A stored time in milliseconds: a Firestore timestamp (anything with `toMillis`), or a plain number.
 * A pending server time (null) and anything else give null.
 */
export function millisOf(value: unknown): number | null {
  if (typeof value === "number" && Number.isFinite(value)) return value;
  if (isRecord(value) && typeof value["toMillis"] === "function") {
    try {
      const ms: unknown = (value["toMillis"] as () => unknown).call(value);
      return typeof ms === "number" && Number.isFinite(ms) ? ms : null;
    } catch {
      return null;
    }
  }
  return null;
}
