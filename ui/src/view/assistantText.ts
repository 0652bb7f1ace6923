// Streamed answer text. Each text block keeps the raw Markdown received so far and shows it rendered.
// Rendering waits for the next display frame, so a block renders at most once per frame however many
// chunks arrive; the part of the block that can no longer change is rendered once and kept, and only
// the growing end is rendered again. A block that becomes final (a tool block follows it) is brought
// up to date at once.
import { MarkdownSegmenter } from "../logic/markdownSegments";
import { renderMarkdownFragment } from "./markdown";
import { onNextFrame } from "./frames";

interface TextBlockState {
  segmenter: MarkdownSegmenter;
  /** Nodes rendered from the growing end, replaced on the next render. */
  tail: Node[];
  /** Nothing arrived since the last render. */
  current: boolean;
  onRendered: (() => void) | null;
}

const blocks = new WeakMap<HTMLElement, TextBlockState>();
const pending = new Set<HTMLElement>();
let frameRequested = false;

function render(block: HTMLElement, state: TextBlockState): void {
  if (state.current) return;
  state.current = true;
  const seg = state.segmenter;
  for (const node of state.tail) node.parentNode?.removeChild(node);
  if (seg.whole) {
    block.replaceChildren();
  } else {
    const settled = seg.takeSettled();
    if (settled) block.appendChild(renderMarkdownFragment(settled));
  }
  const tail = renderMarkdownFragment(seg.rest);
  state.tail = Array.from(tail.childNodes);
  block.appendChild(tail);
}

function renderPending(): void {
  frameRequested = false;
  const due = [...pending];
  pending.clear();
  for (const block of due) {
    const state = blocks.get(block);
    if (!state) continue;
    render(block, state);
    state.onRendered?.();
  }
}

function schedule(block: HTMLElement): void {
  pending.add(block);
  if (frameRequested) return;
  frameRequested = true;
  onNextFrame(renderPending);
}

function renderNow(block: HTMLElement): void {
  const state = blocks.get(block);
  if (!state) return;
  pending.delete(block);
  render(block, state);
}

/**
 * Appends a chunk to the container's current text block, opening a new block when the last element
 * is not one. `onRendered` runs after the frame's render (the caller scrolls there).
 */
export function appendTextChunk(container: HTMLElement, chunk: string, onRendered: (() => void) | null): HTMLElement {
  let block = container.lastElementChild as HTMLElement | null;
  if (!block || !block.classList.contains("text-block") || !blocks.has(block)) {
    block = document.createElement("div");
    block.className = "text-block";
    container.appendChild(block);
    blocks.set(block, { segmenter: new MarkdownSegmenter(), tail: [], current: true, onRendered });
  }
  const state = blocks.get(block);
  if (state) {
    state.segmenter.append(chunk);
    state.current = chunk === "" && state.current;
    state.onRendered = onRendered;
  }
  schedule(block);
  return block;
}

/** Brings the container's text blocks (or every waiting block) up to date now. */
export function flushTextBlocks(container?: HTMLElement): void {
  for (const block of [...pending]) {
    if (!container || block.parentElement === container) renderNow(block);
  }
}

/** The raw Markdown of the container's current (last) text block, or "" when it ends otherwise. */
export function currentTextBlockMarkdown(container: HTMLElement): string {
  const last = container.lastElementChild as HTMLElement | null;
  return last ? (blocks.get(last)?.segmenter.source ?? "") : "";
}
