// A test build of the program runs a UI-thread watchdog from the page's first load on: a 100 ms timer on
// the UI thread. It prints each new longest gap between its ticks (time the machine gave the ready thread
// no CPU left out) and each new longest time the thread slept outside its event loop, that is waited on
// something else (another program, D-Bus, a lock, the disk):
//   [Watchdog] Longest UI-thread gap so far: 412 ms (ticks every 100 ms; running 300 ms)
//   [Watchdog] Longest UI-thread wait so far: 1830 ms asleep outside the event loop
// A wait is the fault this guards against: the window does not paint and the page gets no answer while
// the thread waits. A gap spent running is the engine's and the program's work: a speed figure, which
// bench/idle prints. Walks read the program's output at their end.

const kGapLine = /\[Watchdog\] Longest UI-thread gap so far: (\d+) ms/g;
const kWaitLine = /\[Watchdog\] Longest UI-thread wait so far: (\d+) ms/g;

/** The longest time the UI thread may wait outside its event loop: beyond it the window visibly freezes. */
export const kMaxUiBlockMs = 250;

function lastNumber(output, pattern) {
  let last = null;
  for (const match of output.matchAll(pattern)) last = Number(match[1]);
  return last;
}

/** { gapMs, waitMs } printed so far; null for a figure too small to be printed. */
export function longestUiGap(output) {
  return { gapMs: lastNumber(output, kGapLine), waitMs: lastNumber(output, kWaitLine) };
}

/** Throws when the program's UI thread waited outside its event loop for longer than kMaxUiBlockMs. */
export function assertUiThreadNeverBlocked(output, what = "the program") {
  const { waitMs } = longestUiGap(output);
  if (waitMs !== null && waitMs > kMaxUiBlockMs) {
    // What the program said just before: usually what kept the thread.
    const lines = output.split("\n");
    const at = lines.findLastIndex((line) => line.includes("Longest UI-thread wait"));
    throw new Error(
      `${what}: the UI thread waited ${waitMs} ms outside its event loop (limit ${kMaxUiBlockMs} ms); ` +
        `the program's output before it:\n${lines.slice(Math.max(0, at - 5), at + 1).join("\n")}`,
    );
  }
}
