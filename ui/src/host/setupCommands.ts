// Host commands of the set-up flow, also used by Settings: installing and signing in Claude Code, the
// start-at-login facility, sleep prevention status and Full Disk Access.
import { type Channel, invoke } from "./bridge";

/** A message of `install_claude` or `login_claude` on their event channel. */
export type SetupEvent = { type: "progress"; message: string } | { type: "done"; success: boolean };

export const installClaude = (onEvent: Channel<SetupEvent>): Promise<unknown> => invoke("install_claude", { onEvent });
export const loginClaude = (onEvent: Channel<SetupEvent>): Promise<unknown> => invoke("login_claude", { onEvent });
export const autostartIsEnabled = (): Promise<boolean> => invoke<boolean>("autostart_is_enabled");
export const setAutostart = (enabled: boolean): Promise<unknown> => invoke(enabled ? "autostart_enable" : "autostart_disable");
export const getSleepStatus = (): Promise<{ active: boolean }> => invoke<{ active: boolean }>("get_sleep_status");
export const requestFileAccess = (): Promise<unknown> => invoke("request_file_access");
export const openFdaSettings = (): Promise<unknown> => invoke("open_fda_settings");
