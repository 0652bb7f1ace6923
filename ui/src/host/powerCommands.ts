// The Windows server-mode commands. Other systems answer `isWindows` false and nothing more, and the
// two changes fail there with an error text.
import { invoke } from "./bridge";

export interface WindowsPowerStatus {
  isWindows: boolean;
  serverModeActive?: boolean;
}

export const getWindowsPowerStatus = (): Promise<WindowsPowerStatus> => invoke<WindowsPowerStatus>("get_windows_power_status");
export const configureWindowsPower = (): Promise<unknown> => invoke("configure_windows_power");
export const restoreWindowsPower = (): Promise<unknown> => invoke("restore_windows_power");
