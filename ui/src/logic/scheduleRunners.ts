// The two once-a-minute checks that make the desktop act at a set time, with their clock, cloud reads
// and actions passed in, so that every rule is tested without waiting. The schedule check sends each
// due scheduled prompt of the desktop's own projects once; the alert check fires each due alert and
// works the fired ones off one at a time, also across checks.

import { isAlertDue, readAlertTiming, readSchedule, type ScheduleEntry } from "./alertRules";

export interface RunnerClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface CloudItem {
  id: string;
  data: Readonly<Record<string, unknown>>;
}

/** Calls `check` after `firstMs`, then every `everyMs`; a check still running makes the next one skip. */
class Ticker {
  private handle: unknown = null;
  private generation = 0;
  private busy = false;

  constructor(
    private readonly clock: RunnerClock,
    private readonly check: () => Promise<void>,
  ) {}

  start(firstMs: number, everyMs: number): void {
    this.stop();
    const generation = this.generation;
    const tick = (): void => {
      if (generation !== this.generation) return;
      this.handle = this.clock.setTimeout(tick, everyMs);
      if (this.busy) return;
      this.busy = true;
      void this.check().finally(() => (this.busy = false));
    };
    this.handle = this.clock.setTimeout(tick, firstMs);
  }

  stop(): void {
    this.generation++;
    if (this.handle !== null) this.clock.clearTimeout(this.handle);
    this.handle = null;
  }
}

export const kScheduleFirstCheckMs = 5_000;
export const kAlertFirstCheckMs = 60_000;
export const kCheckIntervalMs = 60_000;

export interface OwnProject {
  projectId: string;
  folder: string;
}

/** Why a schedule did not run: the host's refusals, or a permission mode no client writes. */
export type ScheduleRefusal = string;

export interface ScheduleRunnerDeps {
  clock: RunnerClock;
  /** Projects this desktop runs: its own (not those it is only a member of) and served here. */
  ownProjects(): Promise<OwnProject[]>;
  /** Pending schedules of the project due at `nowMs`, in the query's order. */
  dueSchedules(projectId: string, nowMs: number): Promise<CloudItem[]>;
  /**
   * The host's decision; a schedule that may run is claimed there, on disk, before this resolves, so
   * it never runs twice, not even after a restart. Rejects when the host could not decide.
   */
  admit(projectId: string, item: CloudItem, entry: ScheduleEntry): Promise<{ run: boolean; reason: string }>;
  /** Marks the document taken (`status` "executed"), then sends the prompt into the project's queue. */
  send(project: OwnProject, item: CloudItem, entry: ScheduleEntry): Promise<void>;
  refuse(projectId: string, item: CloudItem, reason: ScheduleRefusal): Promise<void>;
  onProjectError(projectId: string, err: unknown): void;
}

export class ScheduleRunner {
  private readonly ticker: Ticker;
  /** Taken in this session: a stale read in the next check does not even reach the host again. */
  private readonly taken = new Set<string>();

  constructor(private readonly deps: ScheduleRunnerDeps) {
    this.ticker = new Ticker(deps.clock, () => this.check());
  }

  start(): void {
    this.ticker.start(kScheduleFirstCheckMs, kCheckIntervalMs);
  }

  stop(): void {
    this.ticker.stop();
  }

  /** One check; exposed so tests await it instead of sleeping. */
  async check(): Promise<void> {
    const now = this.deps.clock.now();
    for (const project of await this.deps.ownProjects()) {
      try {
        for (const item of await this.deps.dueSchedules(project.projectId, now)) {
          await this.takeOne(project, item, now);
        }
      } catch (err) {
        this.deps.onProjectError(project.projectId, err);
      }
    }
  }

  private async takeOne(project: OwnProject, item: CloudItem, now: number): Promise<void> {
    const key = `${project.projectId}/${item.id}`;
    const entry = readSchedule(item.data);
    if (this.taken.has(key) || item.data["status"] !== "pending" || !entry || entry.scheduledAt > now) return;
    const verdict = await this.deps.admit(project.projectId, item, entry);
    this.taken.add(key);
    if (!verdict.run) {
      await this.deps.refuse(project.projectId, item, verdict.reason);
      return;
    }
    await this.deps.send(project, item, entry);
  }
}

export interface AlertRunnerDeps {
  clock: RunnerClock;
  /** The user's enabled alerts for this desktop, in the query's order. */
  enabledAlerts(): Promise<CloudItem[]>;
  /** Writes `lastExecutedAt`, and `enabled` false for a one-off alert. */
  markFired(item: CloudItem, once: boolean): Promise<void>;
  /** Runs one alert to its end (its messages included); a failure is handled inside. */
  run(item: CloudItem): Promise<void>;
  onCheckError(err: unknown): void;
}

export class AlertRunner {
  private readonly ticker: Ticker;
  private readonly queue: CloudItem[] = [];
  private working = false;
  private draining: Promise<void> = Promise.resolve();
  /** When this desktop fired each alert: the guard holds even when a read still shows the old time. */
  private readonly firedAt = new Map<string, number>();

  constructor(private readonly deps: AlertRunnerDeps) {
    this.ticker = new Ticker(deps.clock, () => this.check());
  }

  start(): void {
    this.ticker.start(kAlertFirstCheckMs, kCheckIntervalMs);
  }

  /** Stops the checks; alerts already fired are still run. */
  stop(): void {
    this.ticker.stop();
  }

  async check(): Promise<void> {
    const nowMs = this.deps.clock.now();
    const now = new Date(nowMs);
    try {
      for (const item of await this.deps.enabledAlerts()) {
        const timing = readAlertTiming(item.data);
        const fired = this.firedAt.get(item.id);
        if (fired !== undefined && (timing.lastExecutedAt === null || timing.lastExecutedAt < fired)) {
          timing.lastExecutedAt = fired;
        }
        if (!isAlertDue(timing, now)) continue;
        this.firedAt.set(item.id, nowMs);
        await this.deps.markFired(item, timing.repeat === "once");
        this.queue.push(item);
      }
    } catch (err) {
      this.deps.onCheckError(err);
    }
    // Not awaited: a long run must not hold up the next minute's check.
    if (!this.working) this.draining = this.workOff();
  }

  /** Settles once every fired alert has run; for tests and orderly ends. */
  settled(): Promise<void> {
    return this.draining;
  }

  /** Runs the fired alerts one after another, including those later checks add meanwhile. */
  private async workOff(): Promise<void> {
    this.working = true;
    try {
      for (let item = this.queue.shift(); item; item = this.queue.shift()) {
        await this.deps.run(item).catch((err: unknown) => this.deps.onCheckError(err));
      }
    } finally {
      this.working = false;
    }
  }

  /** Fired and not yet run. */
  waiting(): number {
    return this.queue.length;
  }
}

