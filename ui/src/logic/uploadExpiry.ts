// Files sent to the phone are temporary, as the system prompt tells Claude: each expires a day after its
// upload. The upload time is in the object's name (`sendfiles/{uid}/{projectId}/{millis}_{name}`), so the
// expiry needs no extra read: the cloud module stamps it on the object as `expireAt` at upload, the local
// cloud refuses the object from then on, and the desktop deletes its own once they have expired and when
// the answer that names one is trimmed away.
//
// Builds (`builds/{uid}/{projectId}/{kind}-{millis}.apk`) are not temporary: the BUILD pin keeps its
// download address for as long as the user keeps the pin; keeping the next build of the kind deletes it.
import type { IntervalClock } from "./heartbeat";

export const kSendFileKeepMs = 24 * 3600 * 1000;
export const kExpirySweepIntervalMs = 3600 * 1000;

const kSendFilesTop = "sendfiles";
// Milliseconds since 1970 for any date this program will see, and then the rest of the name.
const kUploadedName = /^(\d{1,15})_[^/]+$/;

/**
 * The upload time of a sent file of this user, from its path; null for any other path (another user's,
 * a build, a phone's attachment, a name without the time, a path with more or fewer folders).
 */
export function sendFileUploadMs(path: string, uid: string): number | null {
  const parts = path.split("/");
  if (parts.length !== 4 || parts[0] !== kSendFilesTop || parts[1] !== uid || !uid || !parts[2]) return null;
  const match = kUploadedName.exec(parts[3] ?? "");
  return match ? Number(match[1]) : null;
}

/** When a sent file expires, as ISO 8601 text; null for a path that is not a sent file of this user. */
export function sendFileExpireAt(path: string, uid: string): string | null {
  const uploaded = sendFileUploadMs(path, uid);
  return uploaded === null ? null : new Date(uploaded + kSendFileKeepMs).toISOString();
}

export function isExpiredSendFile(path: string, uid: string, nowMs: number): boolean {
  const uploaded = sendFileUploadMs(path, uid);
  return uploaded !== null && uploaded + kSendFileKeepMs <= nowMs;
}

/**
 * The sent files that these message documents name in `sendfileData.storagePath`, limited to the
 * project's own folder of this user: a message is outside input, and its path must not reach anything
 * else.
 */
export function sentFilesNamedBy(messages: readonly Record<string, unknown>[], uid: string, projectId: string): string[] {
  const paths = new Set<string>();
  for (const data of messages) {
    const file = data["sendfileData"];
    if (typeof file !== "object" || file === null) continue;
    const path = (file as Record<string, unknown>)["storagePath"];
    if (typeof path !== "string" || sendFileUploadMs(path, uid) === null) continue;
    if (path.split("/")[2] !== projectId) continue;
    paths.add(path);
  }
  return [...paths];
}

export interface ExpiryStorage {
  /** Every object path under the folder, however deep. */
  listAll(folder: string): Promise<string[]>;
  /** Deletes one object; resolves when it is gone (also when it was gone already). */
  remove(path: string): Promise<void>;
}

export interface ExpirySweepDeps {
  storage: ExpiryStorage;
  clock: IntervalClock;
  now(): number;
  log(line: string): void;
}

/** Deletes this user's expired sent files at start and then every hour; sweeps never overlap. */
export class ExpirySweep {
  private handle: unknown = null;
  private running: Promise<string[]> | null = null;

  constructor(
    private readonly deps: ExpirySweepDeps,
    private readonly uid: string,
  ) {}

  start(): void {
    this.stop();
    this.handle = this.deps.clock.setInterval(() => void this.sweep(), kExpirySweepIntervalMs);
    void this.sweep();
  }

  stop(): void {
    if (this.handle !== null) this.deps.clock.clearInterval(this.handle);
    this.handle = null;
  }

  /** One sweep; resolves with the paths it deleted. A sweep asked for while one runs joins it. */
  sweep(): Promise<string[]> {
    this.running ??= this.sweepOnce().finally(() => {
      this.running = null;
    });
    return this.running;
  }

  private async sweepOnce(): Promise<string[]> {
    let paths: string[];
    try {
      paths = await this.deps.storage.listAll(`${kSendFilesTop}/${this.uid}`);
    } catch (err) {
      this.deps.log(`[UploadExpiry] Listing sent files failed: ${String(err)}`);
      return [];
    }
    const now = this.deps.now();
    const deleted: string[] = [];
    for (const path of paths.filter((p) => isExpiredSendFile(p, this.uid, now))) {
      try {
        await this.deps.storage.remove(path);
        deleted.push(path);
      } catch (err) {
        this.deps.log(`[UploadExpiry] Deleting ${path} failed: ${String(err)}`);
      }
    }
    if (deleted.length > 0) this.deps.log(`[UploadExpiry] Deleted ${deleted.length} expired sent file(s)`);
    return deleted;
  }
}
