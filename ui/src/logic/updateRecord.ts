// The update record the host's updater check answers. It is read field by field: the record names a
// version the page shows and writes to the cloud, and a resource handle (`rid`) that goes back to the
// host with the download and the release, so a record without a usable handle offers nothing.
import { isRecord } from "./cloudValues";

export interface UpdateRecord {
  rid: number;
  version: string;
  currentVersion?: string;
  date?: string;
  body?: string;
  /** "archive" updates itself; "system" belongs to the package manager; "unmanaged" cannot update. */
  installKind?: string;
}

// The host keeps its handles as unsigned 32-bit numbers.
const kMaxHandle = 0xffffffff;

const isHandle = (value: unknown): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= kMaxHandle;

/** Null for no update and for anything that is not a whole record; optional texts of another type are dropped. */
export function readUpdateRecord(value: unknown): UpdateRecord | null {
  if (!isRecord(value)) return null;
  const { rid, version } = value;
  if (!isHandle(rid) || typeof version !== "string" || version.trim() === "") return null;
  const record: UpdateRecord = { rid, version };
  for (const key of ["currentVersion", "date", "body", "installKind"] as const) {
    const text = value[key];
    if (typeof text === "string") record[key] = text;
  }
  return record;
}
