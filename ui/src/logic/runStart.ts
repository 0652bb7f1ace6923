// The start of a run. Claude starts as soon as the prompt is taken off the queue: the status document's
// write is sent beside the start rather than awaited before it. Its path is known at once, so the run's
// progress updates go to it, and one client's writes reach the cloud in the order they were made. The
// conversation size follows the status document, never precedes it, so the phones' first sign of the
// run is the status. The answer is the one write that waits for the status to be acknowledged; a
// status that fails is only logged, as the run matters more than its progress report.

/** A write whose target is known before the cloud has answered. */
export interface PendingWrite {
  path: string;
  written: Promise<void>;
}

export interface RunStartSteps<T> {
  /** Sends the status document's write; returns at once. */
  writeStatus(): PendingWrite;
  /** The conversation size the prompt brings (mirrored into the cloud). */
  applySize(): void;
  readApiKey(): Promise<string | null>;
  startClaude(apiKey: string | null): Promise<T>;
  warn(text: string): void;
}

export interface StartedRun<T> {
  statusPath: string;
  /** True once the status document is stored; false when its write failed. Never rejects. */
  statusStored: Promise<boolean>;
  /** Claude's outcome. */
  outcome: Promise<T>;
}

export function startRun<T>(steps: RunStartSteps<T>): StartedRun<T> {
  const status = steps.writeStatus();
  const statusStored = status.written.then(
    () => true,
    (err: unknown) => {
      steps.warn(`status document not stored, the run goes on: ${err instanceof Error ? err.message : String(err)}`);
      return false;
    },
  );
  steps.applySize();
  const outcome = steps.readApiKey().then(
    (key) => steps.startClaude(key),
    () => steps.startClaude(null),
  );
  return { statusPath: status.path, statusStored, outcome };
}

/** Runs `write` once the status document has been stored or has failed. */
export async function afterStatus<R>(run: Pick<StartedRun<unknown>, "statusStored">, write: () => Promise<R>): Promise<R> {
  await run.statusStored;
  return write();
}
