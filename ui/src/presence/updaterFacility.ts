// The host's updater facility as the remote update uses it: check, then download and install in one
// step. The update record's resource handle goes back to the host with the install.
import { Channel, invoke } from "../host/bridge";

export interface FoundUpdate {
  version: string;
  rid?: number;
  [detail: string]: unknown;
}

/** Null when no newer version is published. */
export async function checkForUpdateRecord(): Promise<FoundUpdate | null> {
  const found = await invoke<FoundUpdate | null>("updater_check");
  if (!found || typeof found !== "object" || typeof found.version !== "string") return null;
  return found;
}

/** Downloads and installs; progress events are not reported to the phone, only the phases. */
export async function downloadAndInstall(update: FoundUpdate): Promise<void> {
  const args: Record<string, unknown> = { onEvent: new Channel(() => undefined) };
  if (update.rid !== undefined) args["rid"] = update.rid;
  try {
    await invoke("updater_download_and_install", args);
  } finally {
    if (update.rid !== undefined) await invoke("updater_release", { rid: update.rid }).catch(() => undefined);
  }
}
