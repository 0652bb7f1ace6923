// A reply typed as "2번" ("number 2") to a question card means the card's second option.

/**
 * Replaces every number followed by "번" (spaces allowed between) with the label of that option,
 * counted from 1; numbers out of range stay. `replaced` tells whether anything changed.
 */
export function substituteAnswerNumbers(text: string, options: readonly string[] | null): { text: string; replaced: boolean } {
  if (!options || options.length === 0) return { text, replaced: false };
  let replaced = false;
  const out = text.replace(/(\d+)\s*번/g, (whole, digits: string) => {
    const n = Number(digits);
    const label = Number.isSafeInteger(n) && n >= 1 ? options[n - 1] : undefined;
    if (label === undefined) return whole;
    replaced = true;
    return label;
  });
  return { text: out, replaced };
}
