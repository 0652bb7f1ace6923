// Answers render when they come near the visible part of the list, not all at once: a conversation
// opens with the newest answers rendered and the rest rendered as the reader scrolls to them. A long
// answer renders a few settled parts per display frame (the page's streaming renderer), so neither
// opening nor scrolling holds the main thread for long. Until then a body keeps an estimated height,
// so the scroll position does not jump.
import { appendTextChunk } from "../../../ui/src/view/assistantText";

/** How far outside the visible list an answer starts rendering: about two screens. */
const kAhead = "1600px 0px";

export interface LazyAnswers {
  /** Renders the Markdown into `body` once it comes near the visible part of the list. */
  renderLater(body: HTMLElement, markdown: string): void;
  dispose(): void;
}

/** Lines a text takes on a phone, roughly: enough for a stable scroll height before it renders. */
function estimatedHeight(markdown: string): number {
  const lines = markdown.split("\n").reduce((sum, line) => sum + 1 + Math.floor(line.length / 40), 0);
  return Math.min(lines * 21, 6000);
}

export function lazyAnswers(root: HTMLElement): LazyAnswers {
  const waiting = new Map<Element, string>();
  const render = (body: HTMLElement, markdown: string): void => {
    appendTextChunk(body, markdown, () => body.style.removeProperty("min-height"));
  };
  const observer = new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        const markdown = waiting.get(entry.target);
        observer.unobserve(entry.target);
        waiting.delete(entry.target);
        if (markdown !== undefined) render(entry.target as HTMLElement, markdown);
      }
    },
    { root, rootMargin: kAhead },
  );
  return {
    renderLater(body, markdown) {
      body.style.minHeight = `${estimatedHeight(markdown)}px`;
      waiting.set(body, markdown);
      observer.observe(body);
    },
    dispose() {
      observer.disconnect();
      waiting.clear();
    },
  };
}
