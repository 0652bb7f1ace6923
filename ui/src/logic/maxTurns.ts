// The Max Turns field of Settings: the whole number typed, 0 (unlimited) for anything else. The field
// offers 0 to 100 but a typed number beyond that is kept as typed.

export function parseMaxTurns(text: string): number {
  const trimmed = text.trim();
  if (trimmed === "") return 0;
  const value = Number(trimmed);
  if (!Number.isFinite(value)) return 0;
  const whole = Math.trunc(value);
  // A negative limit means nothing to the runner; store it as unlimited rather than as a stray number.
  return whole > 0 && Number.isSafeInteger(whole) ? whole : 0;
}
