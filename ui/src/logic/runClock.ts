// How long each running project has been at it, for the status line. One repeating tick serves every
// run and exists only while a run does: an idle desktop keeps no timer at all.

export interface TickClock {
  now(): number;
  /** Calls `fn` every `ms` until the returned function is called. */
  every(ms: number, fn: () => void): () => void;
}

/** "0:42", "12:05", "1:02:03": minutes and seconds, hours only once there are any. */
export function formatElapsed(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const two = (n: number): string => String(n).padStart(2, "0");
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  return hours > 0 ? `${hours}:${two(minutes)}:${two(seconds)}` : `${minutes}:${two(seconds)}`;
}

export class RunClock {
  private readonly started = new Map<string, number>();
  private cancelTick: (() => void) | null = null;

  constructor(
    private readonly clock: TickClock,
    private readonly onTick: (projectIds: readonly string[]) => void,
    private readonly tickMs = 1000,
  ) {}

  start(projectId: string): void {
    this.started.set(projectId, this.clock.now());
    this.cancelTick ??= this.clock.every(this.tickMs, () => this.onTick([...this.started.keys()]));
  }

  stop(projectId: string): void {
    this.started.delete(projectId);
    if (this.started.size > 0 || !this.cancelTick) return;
    this.cancelTick();
    this.cancelTick = null;
  }

  /** The project's run time as shown, or null when it has no run. */
  elapsed(projectId: string): string | null {
    const since = this.started.get(projectId);
    return since === undefined ? null : formatElapsed(this.clock.now() - since);
  }

  get ticking(): boolean {
    return this.cancelTick !== null;
  }
}
