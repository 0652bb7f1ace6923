// The host's updater facility, the one way the page reaches it (the update flow and updates asked
// for by a phone): a check answers an update record (or null), whose resource handle `rid` goes back
// to the host with the download and is released after it. The check's answer is read as untrusted.
import { readUpdateRecord, type UpdateRecord } from "../logic/updateRecord";
import { Channel, invoke } from "./bridge";

export type { UpdateRecord } from "../logic/updateRecord";

/** Null when no newer version is published, or when the answer is not a usable update record. */
export async function checkUpdate(): Promise<UpdateRecord | null> {
  return readUpdateRecord(await invoke<unknown>("updater_check"));
}

/** Downloads and installs the update; the host's progress events go to `onEvent`. */
export const downloadAndInstall = (update: UpdateRecord, onEvent: (message: unknown) => void): Promise<null> =>
  invoke<null>("updater_download_and_install", { rid: update.rid, onEvent: new Channel(onEvent) });

/** Frees the host's handle of an update that will not be installed (again). */
export const releaseUpdate = (update: UpdateRecord): Promise<null> => invoke<null>("updater_release", { rid: update.rid });
