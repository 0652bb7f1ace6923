// The host's updater and restart facilities as the update flow uses them.
import { Channel, invoke } from "../host/bridge";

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
  const found = await invoke<UpdateRecord | null>("updater_check");
  if (!found || typeof found !== "object" || typeof found.version !== "string" || typeof found.rid !== "number") return null;
  return found;
}

export const downloadAndInstall = (update: UpdateRecord, onEvent: (message: unknown) => void): Promise<null> =>
  invoke<null>("updater_download_and_install", { rid: update.rid, onEvent: new Channel(onEvent) });

export const releaseUpdate = (update: UpdateRecord): Promise<null> => invoke<null>("updater_release", { rid: update.rid });

export const restartApp = (): Promise<null> => invoke<null>("process_restart");
