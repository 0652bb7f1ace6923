// The host's updater and restart facilities as the update flow uses them.
import { restartProgram } from "../host/hostCommands";
import { updaterCheck, updaterDownloadAndInstall, updaterRelease } from "../host/updaterCommands";

export interface UpdateRecord {
  rid: number;
  version: string;
  currentVersion?: string;
  date?: string;
  body?: string;
  /** "archive" updates itself; "system" belongs to the package manager; "unmanaged" cannot update. */
  installKind?: string;
}

/** Null when no newer version is published. */
export async function checkUpdate(): Promise<UpdateRecord | null> {
  const found = (await updaterCheck()) as UpdateRecord | null;
  if (!found || typeof found !== "object" || typeof found.version !== "string" || typeof found.rid !== "number") return null;
  return found;
}

export const downloadAndInstall = (update: UpdateRecord, onEvent: (message: unknown) => void): Promise<null> =>
  updaterDownloadAndInstall(update.rid, onEvent);

export const releaseUpdate = (update: UpdateRecord): Promise<null> => updaterRelease(update.rid);

export const restartApp = restartProgram;
