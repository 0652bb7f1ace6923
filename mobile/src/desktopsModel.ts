// What the phone reads from desktop, usage, update and pairing documents. They come from other
// clients, so each field is checked and a field of the wrong type reads as absent.

export interface Desktop {
  id: string;
  name: string;
  os: string;
  version: string;
  lastSeenMs: number | null;
  pendingUpdate: string | null;
}

export interface UsageWindow {
  key: string;
  label: string;
  percent: number;
  resetsAt: string | null;
}

export interface UsageAnswer {
  windows: UsageWindow[];
  error: string | null;
  updatedAtMs: number | null;
}

export interface UpdateStatus {
  phase: string;
  version: string | null;
  error: string | null;
  updatedAtMs: number | null;
}

/** A desktop beats every 10 s; three missed beats and it counts as offline. */
export const kOnlineWindowMs = 30_000;

const text = (v: unknown): string | null => (typeof v === "string" ? v : null);

export function millis(v: unknown): number | null {
  if (typeof v === "number" && Number.isFinite(v)) return v;
  if (v !== null && typeof v === "object" && typeof (v as { toMillis?: unknown }).toMillis === "function") {
    const ms: unknown = (v as { toMillis: () => unknown }).toMillis();
    return typeof ms === "number" && Number.isFinite(ms) ? ms : null;
  }
  return null;
}

export function readDesktop(id: string, d: Record<string, unknown>): Desktop {
  return {
    id,
    name: text(d["name"]) || id.slice(0, 8),
    os: text(d["os"]) ?? "unknown",
    version: text(d["version"]) ?? "unknown",
    lastSeenMs: millis(d["lastSeen"]),
    pendingUpdate: text(d["pendingUpdate"]),
  };
}

export function isOnline(desktop: Pick<Desktop, "lastSeenMs">, nowMs: number): boolean {
  return desktop.lastSeenMs !== null && nowMs - desktop.lastSeenMs <= kOnlineWindowMs;
}

const kWindows: [string, string][] = [
  ["five_hour", "5 hours"],
  ["seven_day", "7 days"],
  ["seven_day_sonnet", "7 days (Sonnet)"],
  ["seven_day_opus", "7 days (Opus)"],
];

export function readUsage(d: Record<string, unknown> | null): UsageAnswer | null {
  if (!d) return null;
  const windows: UsageWindow[] = [];
  for (const [key, label] of kWindows) {
    const w = d[key];
    if (w === null || typeof w !== "object") continue;
    const u = (w as Record<string, unknown>)["utilization"];
    if (typeof u !== "number" || !Number.isFinite(u)) continue;
    windows.push({ key, label, percent: Math.round(u), resetsAt: text((w as Record<string, unknown>)["resets_at"]) });
  }
  return { windows, error: text(d["error"]), updatedAtMs: millis(d["updatedAt"]) };
}

export function readUpdateStatus(d: Record<string, unknown> | null): UpdateStatus | null {
  const phase = d ? text(d["phase"]) : null;
  if (!d || !phase) return null;
  return { phase, version: text(d["version"]), error: text(d["error"]), updatedAtMs: millis(d["updatedAt"]) };
}

const kPhaseTexts: Record<string, string> = {
  checking: "Checking for updates…",
  available: "Update available",
  downloading: "Downloading update…",
  restarting: "Restarting…",
  no_update: "Already up to date",
  error: "Update failed",
  completed: "Update completed",
};

export function updateStatusText(s: UpdateStatus): string {
  const base = kPhaseTexts[s.phase] ?? s.phase;
  if (s.phase === "error" && s.error) return `${base}: ${s.error}`;
  return s.version ? `${base} (${s.version})` : base;
}

/** The phone's view of its pairing request. */
export type PairingView =
  | { step: "waiting" }
  | { step: "enter-code" }
  | { step: "checking" }
  | { step: "wrong-code" }
  | { step: "expired" }
  | { step: "too-many" }
  /** The desktop made as many codes as it allows for now. */
  | { step: "limited" }
  /** The desktop refused the request's device key, or saw it change. */
  | { step: "refused" }
  | { step: "verified" };

/**
 * Reads the request after each change. `submittedCodeAt` is the desktop's `codeCreatedAt` when the
 * phone last sent a code: a failure that comes with a newer code means the old one had expired.
 */
export function readPairing(d: Record<string, unknown> | null, submittedCodeAt: number | null, verifiedBefore: boolean): PairingView {
  if (!d) return verifiedBefore ? { step: "verified" } : { step: "waiting" };
  const status = text(d["status"]);
  const codeReady = d["codeReady"] === true;
  const entered = d["enteredCode"];
  if (status === "verified") return { step: "verified" };
  if (status === "failed") {
    const refused = d["refusedReason"];
    if (!codeReady && refused === "limit") return { step: "limited" };
    if (!codeReady && typeof refused === "string" && refused !== "") return { step: "refused" };
    if (!codeReady) return { step: "too-many" };
    const codeAt = millis(d["codeCreatedAt"]);
    if (submittedCodeAt !== null && codeAt !== null && codeAt > submittedCodeAt) return { step: "expired" };
    return { step: "wrong-code" };
  }
  if (entered !== undefined && entered !== null) return { step: "checking" };
  return codeReady ? { step: "enter-code" } : { step: "waiting" };
}

/** Six digits, as the desktop shows them; anything else is not sent. */
export function cleanCode(typed: string): string | null {
  const digits = typed.replace(/\s+/g, "");
  return /^\d{6}$/.test(digits) ? digits : null;
}
