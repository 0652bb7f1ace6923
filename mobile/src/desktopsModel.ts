// What the phone reads from desktop, usage, update and pairing documents. They come from other
// clients, so each field is checked and a field of the wrong type reads as absent. The value readers,
// the usage windows and the online window are the page's (ui/src/logic).
import { millisOf } from "../../ui/src/logic/cloudValues";
import { isOnlineAt, kOnlineWindowMs } from "../../ui/src/logic/desktopPresence";
import { usageRows, type UsageRow } from "../../ui/src/logic/usageDisplay";

export interface Desktop {
  id: string;
  name: string;
  os: string;
  version: string;
  lastSeenMs: number | null;
  pendingUpdate: string | null;
}

export interface UsageAnswer {
  windows: UsageRow[];
  error: string | null;
  updatedAtMs: number | null;
}

export interface UpdateStatus {
  phase: string;
  version: string | null;
  error: string | null;
  updatedAtMs: number | null;
}

const text = (v: unknown): string | null => (typeof v === "string" ? v : null);
const millis = millisOf;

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
  return isOnlineAt(desktop.lastSeenMs, nowMs);
}

const kMinuteMs = 60_000;
const kHourMs = 60 * kMinuteMs;
const kDayMs = 24 * kHourMs;

/** The wording of how long ago an offline desktop was last seen: a unit and how many of it. */
export interface LastSeen {
  key: "phone_last_seen_moments" | "phone_last_seen_minutes" | "phone_last_seen_hours" | "phone_last_seen_days";
  count: number;
}

// Each unit from the age at which it starts, largest first.
const kLastSeenUnits: readonly [number, LastSeen["key"]][] = [
  [kDayMs, "phone_last_seen_days"],
  [kHourMs, "phone_last_seen_hours"],
  [kMinuteMs, "phone_last_seen_minutes"],
];

/**
 * How long ago an offline desktop was last seen, in whole units, rounded down ("5 min" from 5:00 to
 * 5:59); null while it is online or when it was never seen. A clock behind the desktop's reads as now.
 */
export function lastSeen(desktop: Pick<Desktop, "lastSeenMs">, nowMs: number): LastSeen | null {
  if (desktop.lastSeenMs === null || isOnline(desktop, nowMs)) return null;
  const age = Math.max(0, nowMs - desktop.lastSeenMs);
  for (const [unitMs, key] of kLastSeenUnits) {
    if (age >= unitMs) return { key, count: Math.floor(age / unitMs) };
  }
  return { key: "phone_last_seen_moments", count: 0 };
}

/**
 * The next moment any of these desktops looks different by time alone: one online desktop goes
 * offline when its beat gets too old, an offline one's "last seen" wording moves on (a minute, an hour
 * or a day later). Null when no mark changes with time, so nothing needs to wait for one.
 */
export function nextPresenceChange(desktops: readonly Pick<Desktop, "lastSeenMs">[], nowMs: number): number | null {
  let next: number | null = null;
  for (const d of desktops) {
    if (d.lastSeenMs === null) continue;
    const at = d.lastSeenMs + wordingStepAfter(nowMs - d.lastSeenMs);
    if (next === null || at < next) next = at;
  }
  return next;
}

/** The age at which an age's wording next changes. */
function wordingStepAfter(age: number): number {
  if (age <= kOnlineWindowMs) return kOnlineWindowMs + 1;
  for (const [unitMs] of kLastSeenUnits) {
    if (age >= unitMs) return (Math.floor(age / unitMs) + 1) * unitMs;
  }
  return kMinuteMs;
}

export function readUsage(d: Record<string, unknown> | null): UsageAnswer | null {
  if (!d) return null;
  return { windows: usageRows(d), error: text(d["error"]), updatedAtMs: millis(d["updatedAt"]) };
}

export function readUpdateStatus(d: Record<string, unknown> | null): UpdateStatus | null {
  const phase = d ? text(d["phase"]) : null;
  if (!d || !phase) return null;
  return { phase, version: text(d["version"]), error: text(d["error"]), updatedAtMs: millis(d["updatedAt"]) };
}

// The desktop's own texts where it has one for the phase.
const kPhaseKeys: Readonly<Record<string, string>> = {
  checking: "update_checking",
  available: "update_available",
  downloading: "update_downloading",
  restarting: "phone_update_restarting",
  no_update: "phone_update_no_update",
  error: "update_error",
  completed: "phone_update_completed",
};

/** The line for an update status, in the language `translate` speaks; an unknown phase shows as it is. */
export function updateStatusText(s: UpdateStatus, translate: (key: string, params?: Record<string, unknown>) => string): string {
  const key = Object.prototype.hasOwnProperty.call(kPhaseKeys, s.phase) ? kPhaseKeys[s.phase] : undefined;
  const base = key ? translate(key, { version: s.version ?? "" }) : s.phase;
  if (s.phase === "error" && s.error) return `${base}: ${s.error}`;
  return s.version && s.phase !== "available" ? `${base} (${s.version})` : base;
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
