// Reading and storing the Anthropic API key. The host's key store is the only place the page keeps it;
// a copy left in local storage by an earlier installation is moved there on first read.

export interface ApiKeyDeps {
  hasBridge: boolean;
  local: { get(): string | null; remove(): void };
  getApiKey(): Promise<string | null>;
  storeApiKey(key: string): Promise<unknown>;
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

/** Stores the key with the host; false (and no copy kept anywhere) when that fails. */
export async function storeApiKeySafely(key: string, deps: ApiKeyDeps): Promise<boolean> {
  if (!deps.hasBridge) {
    deps.warn("[apiKey] Failed to store in app data", "invoke not found");
    return false;
  }
  try {
    await deps.storeApiKey(key);
    deps.local.remove();
    return true;
  } catch (err) {
    deps.warn("[apiKey] Failed to store in app data", err);
    return false;
  }
}
