// The host's updater facility as the remote update uses it: check, then download and install in one
// step. The update record's resource handle goes back to the host with the install.
import { updaterCheck, updaterDownloadAndInstall, updaterRelease } from "../host/updaterCommands";

export interface FoundUpdate {
  version: string;
  rid?: number;
  [detail: string]: unknown;
}

/** Null when no newer version is published. */
export async function checkForUpdateRecord(): Promise<FoundUpdate | null> {
  const found = (await updaterCheck()) as FoundUpdate | null;
  if (!found || typeof found !== "object" || typeof found.version !== "string") return null;
  return found;
}

/** Downloads and installs; progress events are not reported to the phone, only the phases. */
export async function downloadAndInstall(update: FoundUpdate): Promise<void> {
  try {
    await updaterDownloadAndInstall(update.rid, () => undefined);
  } finally {
    if (update.rid !== undefined) await updaterRelease(update.rid).catch(() => undefined);
  }
}
