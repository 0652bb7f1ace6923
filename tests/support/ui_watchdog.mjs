// A test build of the program runs a UI-thread watchdog: a timer on the UI thread that prints each new
// longest gap between its ticks ("[Watchdog] Longest UI-thread gap so far: 412 ms (ticks every 100 ms)").
// A gap longer than the tick interval is time the UI thread spent away from its event loop: a window
// that did not paint and a page that got no answer. Walks read the program's output at their end.

const kLine = /\[Watchdog\] Longest UI-thread gap so far: (\d+) ms \(ticks every (\d+) ms\)/g;

/** The longest block the UI thread may have: beyond it the window visibly freezes. */
export const kMaxUiBlockMs = 250;

/** { gapMs, intervalMs, blockedMs } of the longest gap printed so far, or null when none was worth a line. */
export function longestUiGap(output) {
  let longest = null;
  for (const match of output.matchAll(kLine)) {
    const gapMs = Number(match[1]);
    const intervalMs = Number(match[2]);
    longest = { gapMs, intervalMs, blockedMs: Math.max(0, gapMs - intervalMs) };
  }
  return longest;
}

/** Throws when the program's UI thread was kept from its event loop for longer than kMaxUiBlockMs. */
export function assertUiThreadNeverBlocked(output, what = "the program") {
  const longest = longestUiGap(output);
  if (longest && longest.blockedMs > kMaxUiBlockMs) {
    throw new Error(
      `${what}: the UI thread was blocked for ${longest.blockedMs} ms (longest gap between watchdog ticks ` +
        `${longest.gapMs} ms, limit ${kMaxUiBlockMs} ms)`,
    );
  }
}
