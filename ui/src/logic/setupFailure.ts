// Why a set-up step failed, in words a person can act on. Installers, curl, npm and the keyring say it
// in their own terms somewhere in the log; the last line that names a cause wins, because an installer
// often retries and only its final complaint stopped it.

export type SetupFailureCause = "network" | "permission" | "disk" | "keyring" | "unknown";

// Checked in this order on each line: a full disk often surfaces as a failed write, which would
// otherwise read as a permission problem.
const kPatterns: ReadonlyArray<readonly [SetupFailureCause, RegExp]> = [
  ["disk", /\bENOSPC\b|no space left on device|disk (?:is )?full|\bEDQUOT\b|quota exceeded/i],
  [
    "keyring",
    /keyring|keychain|secret service|org\.freedesktop\.secrets|user interaction is not allowed|collection is locked|\bSecItem/i,
  ],
  ["permission", /\bEACCES\b|\bEPERM\b|permission denied|operation not permitted|read-only file system|not writable/i],
  [
    "network",
    /\bENOTFOUND\b|\bEAI_AGAIN\b|\bECONNREFUSED\b|\bECONNRESET\b|\bETIMEDOUT\b|\bENETUNREACH\b|could not resolve host|network is unreachable|getaddrinfo|failed to connect|connection (?:refused|reset|timed out)|temporary failure in name resolution|curl: \((?:5|6|7|28|35|52|56)\)|unable to get local issuer|certificate/i,
  ],
];

function causeOfLine(line: string): SetupFailureCause | null {
  for (const [cause, pattern] of kPatterns) if (pattern.test(line)) return cause;
  return null;
}

/** The cause named by the last line that names one; `unknown` when none does. */
export function setupFailureCause(lines: readonly string[]): SetupFailureCause {
  for (let i = lines.length - 1; i >= 0; i--) {
    const cause = causeOfLine(lines[i] ?? "");
    if (cause) return cause;
  }
  return "unknown";
}

/** The translation keys of what went wrong and what to do about it. */
export function setupFailureAdvice(cause: SetupFailureCause): { cause: string; action: string } {
  return { cause: `setup_cause_${cause}`, action: `setup_action_${cause}` };
}
