// The number of conversation characters since the last reset, which drives the compact suggestion
// and is mirrored into the project document for the phones.
import { page } from "../app/pageState";
import { updateDocument } from "../cloud/writes";
import { refreshCompactBanner } from "../view/compactBanner";

function mirror(projectId: string, count: number): void {
  if (!page.currentUser) return;
  updateDocument(`projects/${projectId}`, { charCount: count }).catch(() => undefined);
}

export function charCountOf(projectId: string): number {
  return window.vexloTabState.get(projectId)?.charCount ?? 0;
}

export function setCharCount(projectId: string, count: number): void {
  const state = window.vexloTabState.get(projectId);
  if (state) state.charCount = count;
  refreshCompactBanner(projectId);
  mirror(projectId, count);
}

export function addToCharCount(projectId: string, n: number, reason: string): void {
  const total = charCountOf(projectId) + n;
  console.info(`[charCount] +${n} → ${total} (${reason})`);
  setCharCount(projectId, total);
}

/** Back to 0: the suggestion may show again once the conversation grows long. */
export function resetCharCount(projectId: string): void {
  const state = window.vexloTabState.get(projectId);
  if (state) state.compactDismissed = false;
  setCharCount(projectId, 0);
}
