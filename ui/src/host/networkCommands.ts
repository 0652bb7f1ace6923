// The desktop's network choices, kept by the host because the cloud starts before the page: phones on
// this network (the embedded cloud's TLS listener) and a cloud of the user's own.
import { invoke } from "./bridge";

export interface PhonesOnNetwork {
  /** The embedded cloud runs (not a cloud of the user's own, not a Firebase project). */
  available: boolean;
  /** The listener was asked for and runs in this start. */
  enabled: boolean;
  /** At least one network address is served. */
  listening: boolean;
  /** The remembered choice. */
  remembered: boolean;
  port: number | null;
  urls: string[];
  phoneUrl: string | null;
  fingerprint: string | null;
  authorityFile: string | null;
  authorityUrl: string | null;
  /** Why the listener asked for at start is not running. */
  error?: string;
}

export interface CloudChoice {
  url: string;
  fingerprint: string;
}

export interface NetworkInfo {
  mode: "embedded" | "own" | "firebase";
  phones: PhonesOnNetwork;
  cloud: { inUse: CloudChoice | null; fromCommandLine: boolean; remembered: CloudChoice | null };
  /** The remembered choices could not be read. */
  error?: string;
}

export const networkInfo = (): Promise<NetworkInfo> => invoke<NetworkInfo>("network_info");
export const setPhonesOnNetwork = (enabled: boolean): Promise<NetworkInfo> =>
  invoke<NetworkInfo>("network_set_phones", { enabled });
/** An empty `url` goes back to the embedded cloud at the next start. */
export const setOwnCloud = (url: string, fingerprint: string): Promise<NetworkInfo> =>
  invoke<NetworkInfo>("network_set_cloud", { url, fingerprint });
