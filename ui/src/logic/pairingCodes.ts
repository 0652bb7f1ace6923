// The desktop's half of the pairing handshake: which request changes it acts on, and the codes it
// shows. Codes live only in memory, are valid for 300 seconds and 5 wrong entries, and are compared as
// text, so a code stored as a number never matches.

export const kCodeLifetimeMs = 300_000;
export const kMaxWrongEntries = 5;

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

export type CheckOutcome =
  | { kind: "no-code" }
  | { kind: "too-many" }
  | { kind: "expired"; code: string }
  | { kind: "verified" }
  | { kind: "wrong"; attempt: number };

interface StoredCode {
  code: string;
  madeAt: number;
  wrong: number;
}

export class PairingCodes {
  private readonly codes = new Map<string, StoredCode>();

  constructor(
    private readonly random32: () => number,
    private readonly now: () => number,
  ) {}

  /** Makes a fresh code for the request, replacing any earlier one. */
  issue(requestId: string): string {
    const code = codeFromRandom(this.random32());
    this.codes.set(requestId, { code, madeAt: this.now(), wrong: 0 });
    return code;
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

  check(requestId: string, entered: unknown): CheckOutcome {
    const stored = this.codes.get(requestId);
    if (!stored) return { kind: "no-code" };
    if (stored.wrong >= kMaxWrongEntries) {
      this.codes.delete(requestId);
      return { kind: "too-many" };
    }
    if (this.now() - stored.madeAt > kCodeLifetimeMs) return { kind: "expired", code: this.issue(requestId) };
    if (typeof entered === "string" && entered === stored.code) {
      this.codes.delete(requestId);
      return { kind: "verified" };
    }
    stored.wrong++;
    return { kind: "wrong", attempt: stored.wrong };
  }
}
