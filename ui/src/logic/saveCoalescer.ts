// Coalesces bursts of requests: each request cancels the pending one and waits again, so only the last
// request of a burst runs. Timers are passed in so the behaviour is testable without waiting.

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export class Coalescer {
  private pending: unknown = null;

  constructor(
    private readonly delayMs: number,
    private readonly action: () => void | Promise<void>,
    private readonly timers: Timers,
  ) {}

  request(): void {
    this.cancel();
    this.pending = this.timers.setTimeout(() => {
      this.pending = null;
      void this.action();
    }, this.delayMs);
  }

  /** Runs a pending request now (nothing when none is pending) and waits for it. */
  async flush(): Promise<void> {
    if (this.pending === null) return;
    this.cancel();
    await this.action();
  }

  cancel(): void {
    if (this.pending !== null) this.timers.clearTimeout(this.pending);
    this.pending = null;
  }

  get isPending(): boolean {
    return this.pending !== null;
  }
}
