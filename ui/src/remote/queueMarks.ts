// Prompts waiting behind a running one carry a small label with their place in line under their own
// message, instead of a separate "queued" line in the conversation; the label goes when its run starts.
import { translate } from "../i18n";
import { conversationFor } from "../view/conversation";

interface Mark {
  bubble: HTMLElement;
  label: HTMLElement;
}

const waiting = new Map<string, Mark[]>();

function relabel(projectId: string): void {
  const marks = (waiting.get(projectId) ?? []).filter((m) => m.bubble.isConnected);
  waiting.set(projectId, marks);
  marks.forEach((mark, index) => {
    mark.label.textContent = translate("queue_place", { place: index + 1 });
  });
}

/**
 * A prompt waits for the run in progress: its message is the latest unmarked one showing its text (a
 * phone's message is admitted asynchronously, so later ones may already be on screen). A prompt
 * without such a message is left unmarked rather than labelling someone else's.
 */
export function markQueued(projectId: string, text: string): void {
  const marks = waiting.get(projectId) ?? [];
  const unmarked = [...(conversationFor(projectId)?.querySelectorAll<HTMLElement>(".msg-user") ?? [])]
    .filter((b) => !marks.some((m) => m.bubble === b))
    .reverse();
  const bubble = unmarked.find((b) => b.textContent === text);
  if (!bubble) return;
  const label = document.createElement("div");
  label.className = "queue-label";
  // After the bubble, or after the wrapper that carries it with its buttons.
  const anchor = bubble.parentElement?.classList.contains("msg-user-wrapper") ? bubble.parentElement : bubble;
  anchor.after(label);
  marks.push({ bubble, label });
  waiting.set(projectId, marks);
  relabel(projectId);
}

/** The first waiting prompt's run starts: its label goes, the others move up. */
export function queuedRunStarts(projectId: string): void {
  const marks = waiting.get(projectId);
  if (!marks || marks.length === 0) return;
  marks.shift()?.label.remove();
  relabel(projectId);
}
