// The embedded local cloud sends no e-mail: the desktop finishes a password reset itself with the code
// of the reset link the cloud holds for the address.

export interface PendingAction {
  requestType: string;
  link: string;
  expiresAtMs: number;
}

/** The code of the newest password-reset link still valid at `nowMs`, or null. */
export function resetCodeFrom(actions: readonly PendingAction[], nowMs: number): string | null {
  let best: { code: string; expiresAtMs: number } | null = null;
  for (const action of actions) {
    if (action.requestType !== "PASSWORD_RESET" || action.expiresAtMs <= nowMs) continue;
    const code = queryParam(action.link, "oobCode");
    if (!code) continue;
    if (!best || action.expiresAtMs > best.expiresAtMs) best = { code, expiresAtMs: action.expiresAtMs };
  }
  return best?.code ?? null;
}

function queryParam(link: string, name: string): string | null {
  const query = link.split("#")[0]?.split("?")[1];
  if (!query) return null;
  for (const pair of query.split("&")) {
    const [key, value = ""] = pair.split("=");
    if (key !== name) continue;
    try {
      return decodeURIComponent(value.replace(/\+/g, " "));
    } catch {
      return null;
    }
  }
  return null;
}
