// What presence needs from the host once per page: the program's version and the cloud to probe.
import { errorText, hasBridge } from "../host/bridge";
import { appConfig } from "../host/hostCommands";
import { probeAddressFor } from "../logic/probeAddress";

export interface HostInfo {
  version: string;
  probeUrl: string | null;
}

let cached: Promise<HostInfo> | null = null;

export function hostInfo(): Promise<HostInfo> {
  cached ??= (async (): Promise<HostInfo> => {
    if (!hasBridge()) return { version: "unknown", probeUrl: null };
    try {
      const config = await appConfig();
      return { version: config.version || "unknown", probeUrl: probeAddressFor(config.cloud) };
    } catch (err) {
      console.warn("[heartbeat] app_config failed:", errorText(err));
      cached = null;
      return { version: "unknown", probeUrl: null };
    }
  })();
  return cached;
}
