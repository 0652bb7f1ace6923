// A test build of the program runs a UI-thread watchdog: a timer on the UI thread that prints each new
// longest gap between its ticks ("[Watchdog] Longest UI-thread gap so far: 412 ms (ticks every 100 ms,
// not counting 30 ms spent waiting for a CPU)"). A gap longer than the tick interval is time the UI
// thread spent away from its event loop: a window that did not paint and a page that got no answer.
// Time the thread was ready but the loaded machine gave it no CPU is already left out. Walks read the
// program's output at their end.

const kLine = /\[Watchdog\] Longest UI-thread gap so far: (\d+) ms \(ticks every (\d+) ms/g;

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
    // What the program said just before: usually what kept the thread.
    const lines = output.split("\n");
    const at = lines.findLastIndex((line) => line.includes("[Watchdog]"));
    throw new Error(
      `${what}: the UI thread was blocked for ${longest.blockedMs} ms (longest gap between watchdog ticks ` +
        `${longest.gapMs} ms, limit ${kMaxUiBlockMs} ms); the program's output before it:\n` +
        lines.slice(Math.max(0, at - 5), at + 1).join("\n"),
    );
  }
}
