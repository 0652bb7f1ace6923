// Authentication keeps its session in entries whose keys start with "firebase:auth". An entry that no
// longer parses (a crash mid-write, a foreign tool) makes the SDK fail at start instead of asking the
// user to sign in again, so such entries are dropped before Authentication starts.

export interface KeyValueStore {
  readonly length: number;
  key(index: number): string | null;
  getItem(key: string): string | null;
  removeItem(key: string): void;
}

export const kAuthEntryPrefix = "firebase:auth";

/** Removes every auth entry whose non-empty value is not JSON; returns the removed keys. */
export function removeCorruptedAuthEntries(store: KeyValueStore, warn: (key: string) => void): string[] {
  const keys: string[] = [];
  for (let i = 0; i < store.length; i++) {
    const key = store.key(i);
    if (key !== null && key.startsWith(kAuthEntryPrefix)) keys.push(key);
  }
  const removed: string[] = [];
  for (const key of keys) {
    const value = store.getItem(key);
    if (!value) continue;
    try {
      JSON.parse(value);
    } catch {
      warn(key);
      store.removeItem(key);
      removed.push(key);
    }
  }
  return removed;
}
