// Which request documents a desktop acts on. A request is answered once: its `requestedAt` must be later
// than the last one handled, so the snapshots caused by the desktop's own answer are ignored, and a
// request without a time is never answered.
import { millisOf } from "./cloudValues";

const timeMillis = (value: unknown): number => millisOf(value) ?? 0;

/**
 * The `requestedAt` of a usage request this desktop must answer, or null. A request naming another
 * desktop is left to it; one naming none is answered by every desktop of the user.
 */
export function usageRequestToAnswer(
  data: Record<string, unknown> | null,
  desktopId: string,
  lastHandledMs: number,
): number | null {
  if (!data || data["requested"] !== true) return null;
  const target = data["desktopId"];
  if (target !== undefined && target !== null && target !== desktopId) return null;
  const at = timeMillis(data["requestedAt"]);
  return at > lastHandledMs ? at : null;
}

/** The `requestedAt` of an update request to handle (the document is this desktop's own), or null. */
export function updateRequestToHandle(data: Record<string, unknown> | null, lastHandledMs: number): number | null {
  if (!data || data["requested"] !== true) return null;
  const at = timeMillis(data["requestedAt"]);
  return at > lastHandledMs ? at : null;
}
