// Waiting for a first answer with a limit: when the answer has not come within the limit, `onSilent`
// runs once (the caller says why it still waits); an answer that comes later still counts, and tells
// whether the silence was already reported, so the caller can take its report back.
import type { Timers } from "./saveCoalescer";

export interface FirstAnswer {
  /** Marks the answer as come; true only the first time, and only when `onSilent` ran before it. */
  arrived(): boolean;
}

export function watchFirstAnswer(timers: Timers, limitMs: number, onSilent: () => void): FirstAnswer {
  let answered = false;
  let reported = false;
  const handle = timers.setTimeout(() => {
    if (answered) return;
    reported = true;
    onSilent();
  }, limitMs);
  return {
    arrived() {
      if (answered) return false;
      answered = true;
      timers.clearTimeout(handle);
      return reported;
    },
  };
}
