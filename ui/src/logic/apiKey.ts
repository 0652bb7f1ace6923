// Reading and storing the Anthropic API key. The host's key store is the only place the page keeps it;
// a copy left in local storage by an earlier installation is moved there on first read.

export interface ApiKeyDeps {
  hasBridge: boolean;
  local: { get(): string | null; remove(): void };
  getApiKey(): Promise<string | null>;
  storeApiKey(key: string, keyFile?: boolean): Promise<unknown>;
  warn(message: string, err: unknown): void;
}

export async function readApiKey(deps: ApiKeyDeps): Promise<string | null> {
  const local = deps.local.get() || null;
  if (!deps.hasBridge) return local;
  try {
    if (local) {
      await deps.storeApiKey(local);
      deps.local.remove();
      return local;
    }
    const key = await deps.getApiKey();
    return key ? key : null;
  } catch (err) {
    deps.warn("[apiKey] Failed to get from app data, falling back to localStorage:", err);
    return local;
  }
}

/** Why a store failed: no host at all, or the host's own error text (the keyring's, the key file's). */
export type StoreOutcome = { stored: true } | { stored: false; noHost: boolean; reason: string };

/**
 * Stores the key with the host, in the system keyring or, with `keyFile`, in the program's own key
 * file. On failure no copy is kept anywhere in the page; the caller still holds the typed key.
 */
export async function storeApiKeySafely(
  key: string,
  deps: ApiKeyDeps,
  options: { keyFile?: boolean } = {},
): Promise<StoreOutcome> {
  if (!deps.hasBridge) {
    deps.warn("[apiKey] Failed to store in app data", "invoke not found");
    return { stored: false, noHost: true, reason: "invoke not found" };
  }
  try {
    await deps.storeApiKey(key, options.keyFile ?? false);
    deps.local.remove();
    return { stored: true };
  } catch (err) {
    deps.warn("[apiKey] Failed to store in app data", err);
    return { stored: false, noHost: false, reason: typeof err === "string" ? err : String(err) };
  }
}
