// Per-project prompt queues. A project runs one prompt at a time, in the order queued; projects run
// side by side. Whatever way a run ends, the project is idle again and its next prompt starts.

import { attachmentPrompt, type SizeChange } from "./messageIntake";
import type { PermissionMode } from "./permissionMode";

export interface QueueEntry {
  /** What the person wrote (or the program's own prompt); notes for Claude are kept apart from it. */
  text: string;
  /** A file the person attached, which Claude is told to read; only the run's prompt names it. */
  attachmentPath?: string;
  /**
   * The text of the prompt's own message on screen, when it differs from `text`; null for the
   * program's own prompts, which have no message.
   */
  shown?: string | null;
  source: string;
  /** The folder the prompt runs in. */
  folder: string;
  /** The message document the prompt came from, when it came from one. */
  messageId?: string;
  /** A schedule's own permission mode, when it chose one. */
  permissionMode?: PermissionMode;
  /** What the prompt does to the conversation size, counted when its run starts. */
  size?: SizeChange;
}

/** What Claude Code is given: the person's text, with the note about an attached file before it. */
export function promptForClaude(entry: Pick<QueueEntry, "text" | "attachmentPath">): string {
  return entry.attachmentPath === undefined ? entry.text : attachmentPrompt(entry.attachmentPath, entry.text);
}

/** Where the queues and the running set live; read at each call, as the page renews them per session. */
export interface QueueStore {
  queues(): Map<string, QueueEntry[]>;
  running(): Set<string>;
}

export class PromptQueues {
  private halted = false;
  private readonly inflight = new Set<Promise<void>>();

  constructor(
    private readonly store: QueueStore,
    private readonly run: (projectId: string, entry: QueueEntry) => Promise<void>,
    private readonly onRunFailure: (projectId: string, err: unknown) => void,
  ) {}

  enqueue(projectId: string, entry: QueueEntry): void {
    const queues = this.store.queues();
    const queue = queues.get(projectId);
    if (queue) queue.push(entry);
    else queues.set(projectId, [entry]);
  }

  /** Starts the project's next prompt unless one is running; returns at once. */
  drain(projectId: string): void {
    if (this.halted) return;
    const running = this.store.running();
    if (running.has(projectId)) return;
    const entry = this.store.queues().get(projectId)?.shift();
    if (!entry) return;
    running.add(projectId);
    let outcome: Promise<void>;
    try {
      outcome = this.run(projectId, entry);
    } catch (err) {
      outcome = Promise.reject(err);
    }
    const settled = outcome
      .catch((err: unknown) => this.onRunFailure(projectId, err))
      .finally(() => {
        running.delete(projectId);
        this.inflight.delete(settled);
        // A sign-out in between renews the set; the next session's queues are not this run's.
        if (this.store.running() === running) this.drain(projectId);
      });
    this.inflight.add(settled);
  }

  /**
   * The program quits: no queued prompt starts any more, and the promise settles once every run in
   * progress has ended and done all it does at its end.
   */
  halt(): Promise<void> {
    this.halted = true;
    return Promise.allSettled([...this.inflight]).then(() => undefined);
  }

  isRunning(projectId: string): boolean {
    return this.store.running().has(projectId);
  }

  pending(projectId: string): number {
    return this.store.queues().get(projectId)?.length ?? 0;
  }

}
