// The runners' clock on the page: the wall clock and the window's timers.
import type { RunnerClock } from "../logic/scheduleRunners";

export const pageClock: RunnerClock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
};
