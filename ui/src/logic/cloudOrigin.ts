// Addresses of a vexlo-cloud (the embedded one on loopback, or one of the user's own) as the host
// describes it: a bare host (an IPv6 address without brackets), a port, and whether it speaks TLS.

export interface CloudPlace {
  host: string;
  port: number | null;
  ssl?: boolean;
}

/** "https://[fd00::2]:9443", or null without a port. */
export function cloudOrigin(cloud: CloudPlace): string | null {
  if (!cloud.host || !cloud.port) return null;
  return `${cloud.ssl ? "https" : "http"}://${hostWithPort(cloud)}`;
}

/** "host:port" with brackets around an IPv6 address, as the SDK's host settings want it. */
export function hostWithPort(cloud: CloudPlace): string {
  const host = cloud.host.includes(":") ? `[${cloud.host}]` : cloud.host;
  return `${host}:${cloud.port ?? ""}`;
}

/**
 * Where a phone opens the client: the network address of the embedded cloud when phones on this
 * network are on (127.0.0.1 means the phone itself), else the cloud's own address.
 */
export function phoneClientAddress(cloud: CloudPlace, networkPhoneUrl: string | null | undefined): string | null {
  if (networkPhoneUrl) return networkPhoneUrl;
  const origin = cloudOrigin(cloud);
  return origin ? `${origin}/mobile/` : null;
}
