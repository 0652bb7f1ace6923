// The desktop's heartbeat: every beat writes the desktop's `lastSeen`, and reacts only to changes between
// online and offline. The write is the network check: a write the cloud answered (stored or refused)
// proves it reachable, so a healthy beat costs one small write and nothing else. Only a write still
// unanswered when the next beat comes, or an offline mark, makes a beat ask the network directly. The
// first beat back online re-subscribes the message listeners, once.
//
// Beats never pile up. A beat whose probe still runs when the next is due makes that next beat skip
// entirely. A presence write still waiting for the cloud (a slow or vanished network keeps it pending)
// makes the next beats probe instead of writing, so going offline and coming back are noticed even while
// an old write hangs.

export interface IntervalClock {
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface HeartbeatDeps {
  clock: IntervalClock;
  /** True when the cloud in use answered; must settle by itself (the real probe aborts after 5 s). */
  probe(): Promise<boolean>;
  /** The presence write; settles when the cloud answered it, whatever the answer. */
  writeBeat(): Promise<void>;
  wentOffline(): void;
  backOnline(): void;
  log(line: string): void;
}

export const kHeartbeatIntervalMs = 10_000;

export class Heartbeat {
  private handle: unknown = null;
  private offline = false;
  private probing = false;
  private writing = false;
  private generation = 0;

  constructor(private readonly deps: HeartbeatDeps) {}

  /** Starts beating; the first beat comes one interval after the start. The offline mark starts clear. */
  start(): void {
    this.stop();
    this.offline = false;
    const generation = ++this.generation;
    this.handle = this.deps.clock.setInterval(() => void this.beat(generation), kHeartbeatIntervalMs);
  }

  stop(): void {
    this.generation++;
    if (this.handle !== null) this.deps.clock.clearInterval(this.handle);
    this.handle = null;
    this.probing = false;
    this.writing = false;
  }

  isOffline(): boolean {
    return this.offline;
  }

  /** One beat; exposed for tests, which await it instead of sleeping. */
  async beat(generation = this.generation): Promise<void> {
    if (this.probing) return;
    if (!this.offline && !this.writing) {
      this.write(generation);
      return;
    }
    this.probing = true;
    let online: boolean;
    try {
      online = await this.deps.probe();
    } catch {
      online = false;
    }
    if (generation !== this.generation) return;
    this.probing = false;
    this.deps.log(`[heartbeat] online: ${String(online)} wasOffline: ${String(this.offline)}`);
    if (!online) {
      if (!this.offline) {
        this.deps.log("[heartbeat] went offline");
        this.offline = true;
        this.deps.wentOffline();
      }
      return;
    }
    if (!this.writing) this.write(generation);
    this.markOnline();
  }

  private write(generation: number): void {
    this.writing = true;
    const answered = (): void => {
      if (generation !== this.generation) return;
      this.writing = false;
      // An old write answered at last: the cloud is back, whatever the last probe said.
      this.markOnline();
    };
    this.deps.writeBeat().then(answered, answered);
  }

  private markOnline(): void {
    if (!this.offline) return;
    this.deps.log("[heartbeat] back online — resubscribing all listeners");
    this.offline = false;
    this.deps.backOnline();
  }
}
