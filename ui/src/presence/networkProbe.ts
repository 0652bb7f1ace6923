// The heartbeat's network probe: any answer from the cloud's address means online; an error or no
// answer within 5 seconds means offline. The answer is not read (an opaque response is enough).
const kProbeTimeoutMs = 5_000;

export async function probeNetwork(url: string | null): Promise<boolean> {
  // Without an address to probe (no host), the SDK's own state is all there is: count as online.
  if (!url) return true;
  const abort = new AbortController();
  const timer = window.setTimeout(() => abort.abort(), kProbeTimeoutMs);
  try {
    await fetch(url, { mode: "no-cors", cache: "no-store", credentials: "omit", signal: abort.signal });
    return true;
  } catch {
    return false;
  } finally {
    window.clearTimeout(timer);
  }
}
