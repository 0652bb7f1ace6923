// The installable client: its service worker (the app shell kept for offline starts, notices shown)
// runs only where the browser trusts the origin, HTTPS or this machine. Elsewhere the phone says so.

/** Whether this origin may install the client and show notices. */
export function trustedOrigin(): boolean {
  return window.isSecureContext && "serviceWorker" in navigator;
}

export function registerShell(): void {
  if (!trustedOrigin()) return;
  // Installing is an extra: the client works the same without it.
  navigator.serviceWorker.register("sw.js").catch((e: unknown) => console.warn("[install] service worker:", e));
}
