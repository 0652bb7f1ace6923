// The host's updater facility: a check answers an update record (or null), whose resource handle
// `rid` goes back to the host with the download and is released after it.
import { Channel, invoke } from "./bridge";

export const updaterCheck = (): Promise<unknown> => invoke<unknown>("updater_check");

export const updaterDownloadAndInstall = (rid: number | undefined, onEvent: (message: unknown) => void): Promise<null> =>
  invoke<null>("updater_download_and_install", { ...(rid === undefined ? {} : { rid }), onEvent: new Channel(onEvent) });

export const updaterRelease = (rid: number): Promise<null> => invoke<null>("updater_release", { rid });
