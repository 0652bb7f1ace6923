// Polling Claude Code's sign-in after the login was handed to a terminal: one check every interval,
// stopping at the first "authenticated" or after the last allowed attempt. Failed checks count as
// unsuccessful attempts and are otherwise ignored. The timer is passed in, so the rule runs without waiting.

export interface PollTimer {
  /** Calls `fn` after `ms`; the returned function cancels it. */
  after(ms: number, fn: () => void): () => void;
}

export interface AuthPollingDeps {
  check(): Promise<{ authenticated: boolean } | null | undefined>;
  timer: PollTimer;
  intervalMs: number;
  maxPolls: number;
  onAuthenticated(): void;
  onGiveUp(): void;
}

/** Starts polling; the returned function stops it (nothing is reported afterwards). */
export function startAuthPolling(deps: AuthPollingDeps): () => void {
  let stopped = false;
  let attempts = 0;
  let cancelTimer: () => void = () => undefined;

  const poll = async (): Promise<void> => {
    attempts += 1;
    let authenticated = false;
    try {
      const status = await deps.check();
      authenticated = status?.authenticated === true;
    } catch {
      // A failed check is one more unsuccessful attempt.
    }
    if (stopped) return;
    if (authenticated) {
      stopped = true;
      deps.onAuthenticated();
      return;
    }
    if (attempts >= deps.maxPolls) {
      stopped = true;
      deps.onGiveUp();
      return;
    }
    cancelTimer = deps.timer.after(deps.intervalMs, () => void poll());
  };

  cancelTimer = deps.timer.after(deps.intervalMs, () => void poll());
  return () => {
    stopped = true;
    cancelTimer();
  };
}
