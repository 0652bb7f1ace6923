// Texts this desktop sent in the last 30 seconds, per project: their echoes in the message listener
// are not run again.
import { ensureTabState } from "../app/tabState";

const kEchoWindowMs = 30_000;

export function markSent(projectId: string, text: string): void {
  const sent = ensureTabState(projectId).sentTexts;
  sent.add(text);
  window.setTimeout(() => sent.delete(text), kEchoWindowMs);
}

export function unmarkSent(projectId: string, text: string): void {
  window.vexloTabState.get(projectId)?.sentTexts.delete(text);
}
