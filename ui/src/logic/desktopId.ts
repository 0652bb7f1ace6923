// Settling the desktop id: the host's stored file wins over the page's copy, and the page's copy over a
// fresh id. The host only makes the first value permanent; the id itself is made here.

export interface DesktopIdDeps {
  /** The page's stored copy, or null. */
  stored: string | null;
  newId(): string;
  /** The host command; absent when the page runs without the host. */
  getOrCreate: ((fallbackId: string) => Promise<unknown>) | null;
  store(id: string): void;
  warn(message: string, err: unknown): void;
}

export async function settleDesktopId(deps: DesktopIdDeps): Promise<string> {
  const stored = deps.stored && deps.stored.trim() ? deps.stored : null;
  const fallbackId = stored ?? deps.newId();
  if (deps.getOrCreate) {
    try {
      const id = await deps.getOrCreate(fallbackId);
      // A blank or non-text answer would name no desktop at all; keep the local id instead.
      if (typeof id === "string" && id.trim()) {
        deps.store(id);
        return id;
      }
      deps.warn("[desktopId] Host returned no usable id", id);
    } catch (err) {
      deps.warn("[desktopId] get_or_create_desktop_id failed:", err);
    }
  }
  if (!stored) deps.store(fallbackId);
  return fallbackId;
}
