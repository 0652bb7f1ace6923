// Where the heartbeat probes the network: the cloud the page actually uses. The embedded local cloud
// is probed at its own address; a Firebase deployment at the root of the Firestore service endpoint
// that its SDK talks to.

import { cloudOrigin } from "./cloudOrigin";

export type ProbedCloud =
  | { mode: "firebase" }
  | { mode: "emulator"; host: string; port: number | null; ssl?: boolean };

export const kFirestoreEndpoint = "https://firestore.googleapis.com/";

/** The address to probe, or null when the description names no reachable cloud. */
export function probeAddressFor(cloud: ProbedCloud | null | undefined): string | null {
  if (!cloud) return null;
  if (cloud.mode === "firebase") return kFirestoreEndpoint;
  const origin = cloudOrigin(cloud);
  return origin ? `${origin}/` : null;
}
