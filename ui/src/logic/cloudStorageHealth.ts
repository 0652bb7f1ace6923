// What the host's "cloud-storage" event means for the page: the line to show, once per change. A refused
// write is never acknowledged and the SDK sends it again quietly, so this line is the only sign of it.

export type CloudStorageState = "full" | "unwritable" | "failing" | "writable";

const kLineKeys: Record<CloudStorageState, string> = {
  full: "cloud_storage_full",
  unwritable: "cloud_storage_unwritable",
  failing: "cloud_storage_failing",
  writable: "cloud_storage_writable",
};

/** The state the payload names; null for anything else (the payload is the host's, but checked anyway). */
export function cloudStorageState(payload: unknown): CloudStorageState | null {
  if (typeof payload !== "object" || payload === null) return null;
  const state = (payload as { state?: unknown }).state;
  return typeof state === "string" && Object.hasOwn(kLineKeys, state) ? (state as CloudStorageState) : null;
}

export interface CloudStorageChange {
  /** The i18n key of the line for the system log. */
  lineKey: string;
  /** The badge's problem (its tooltip's key), or null once writes are stored again. */
  problemKey: string | null;
}

/** Remembers the last state so that a repeated report, or a recovery never preceded by a failure, says nothing. */
export class CloudStorageWatch {
  private last: CloudStorageState = "writable";

  note(state: CloudStorageState): CloudStorageChange | null {
    if (state === this.last) return null;
    this.last = state;
    const lineKey = kLineKeys[state];
    return { lineKey, problemKey: state === "writable" ? null : lineKey };
  }
}
