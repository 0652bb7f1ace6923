// The desktop's half of the pairing handshake: which request changes it acts on, and the codes it
// shows. Codes live only in memory, are valid for 300 seconds and 5 wrong entries, and are compared as
// text, so a code stored as a number never matches. Each code is bound to the device key the request
// carried when the code was made: a request whose key changes meanwhile loses its code. How many codes
// are made is capped per device key and for all requests together, so neither retrying one request
// nor a fresh key per request gives more than a few guesses an hour.

export const kCodeLifetimeMs = 300_000;
export const kMaxWrongEntries = 5;
export const kMaxCodesPerDevicePerHour = 3;
export const kMaxCodesPerHour = 10;
const kHourMs = 3_600_000;

export type PairingAction = "issue" | "check" | null;

/** What to do with an added or modified pairing request; null leaves it alone (our own writes too). */
export function pairingActionFor(
  data: Record<string, unknown>,
  desktopId: string,
  hasStoredCode: boolean,
): PairingAction {
  const target = data["desktopId"];
  if (target !== undefined && target !== null && target !== "" && target !== desktopId) return null;
  const status = data["status"];
  const entered = data["enteredCode"];
  const hasEntered = entered !== undefined && entered !== null;
  if (status === "pending" && data["codeReady"] !== true) return "issue";
  if (status === "pending" && !hasEntered && !hasStoredCode) return "issue";
  if (hasEntered && status !== "verified" && status !== "failed") return "check";
  return null;
}

/** Six decimal digits, leading zeros kept, from a 32-bit unsigned random number. */
export function codeFromRandom(random32: number): string {
  return String((random32 >>> 0) % 1_000_000).padStart(6, "0");
}

export type IssueOutcome = { kind: "issued"; code: string } | { kind: "limited"; retryAt: number };

export type CheckOutcome =
  | { kind: "no-code" }
  | { kind: "too-many" }
  /** The request's device key is not the one its code was made for. */
  | { kind: "tampered" }
  | { kind: "expired"; code: string }
  /** The code expired and no new one may be made yet. */
  | { kind: "limited"; retryAt: number }
  | { kind: "verified"; deviceKey: string }
  | { kind: "wrong"; attempt: number };

interface StoredCode {
  code: string;
  madeAt: number;
  wrong: number;
  deviceKey: string;
}

export class PairingCodes {
  private readonly codes = new Map<string, StoredCode>();
  /** When each code of the last hour was made, and for which device key. */
  private issued: { at: number; deviceKey: string }[] = [];

  constructor(
    private readonly random32: () => number,
    private readonly now: () => number,
  ) {}

  /** Makes a fresh code for the request and its device key, replacing any earlier one, unless a limit is reached. */
  issue(requestId: string, deviceKey: string): IssueOutcome {
    const now = this.now();
    this.issued = this.issued.filter((i) => now - i.at < kHourMs);
    const forKey = this.issued.filter((i) => i.deviceKey === deviceKey);
    const full = forKey.length >= kMaxCodesPerDevicePerHour ? forKey : this.issued.length >= kMaxCodesPerHour ? this.issued : null;
    if (full) {
      this.codes.delete(requestId);
      return { kind: "limited", retryAt: (full[0]?.at ?? now) + kHourMs };
    }
    const code = codeFromRandom(this.random32());
    this.issued.push({ at: now, deviceKey });
    this.codes.set(requestId, { code, madeAt: now, wrong: 0, deviceKey });
    return { kind: "issued", code };
  }

  has(requestId: string): boolean {
    return this.codes.has(requestId);
  }

  forget(requestId: string): void {
    this.codes.delete(requestId);
  }

  /** What the console may say about a stored code: never the code itself. */
  describe(requestId: string): { length: number; wrong: number } {
    const stored = this.codes.get(requestId);
    return { length: stored?.code.length ?? 0, wrong: stored?.wrong ?? 0 };
  }

  /** Checks what the phone typed; `deviceKey` is the key the request carries now. */
  check(requestId: string, entered: unknown, deviceKey: unknown): CheckOutcome {
    const stored = this.codes.get(requestId);
    if (!stored) return { kind: "no-code" };
    if (stored.wrong >= kMaxWrongEntries) {
      this.codes.delete(requestId);
      return { kind: "too-many" };
    }
    if (deviceKey !== stored.deviceKey) {
      this.codes.delete(requestId);
      return { kind: "tampered" };
    }
    if (this.now() - stored.madeAt > kCodeLifetimeMs) {
      const next = this.issue(requestId, stored.deviceKey);
      return next.kind === "issued" ? { kind: "expired", code: next.code } : next;
    }
    if (typeof entered === "string" && entered === stored.code) {
      this.codes.delete(requestId);
      return { kind: "verified", deviceKey: stored.deviceKey };
    }
    stored.wrong++;
    return { kind: "wrong", attempt: stored.wrong };
  }
}
