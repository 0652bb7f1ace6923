// Streamed answer text. Each text block keeps the raw Markdown received so far and shows it rendered.
// Rendering waits for the next display frame, so a block renders at most once per frame however many
// chunks arrive; the part of the block that can no longer change is rendered once and kept, and only
// the growing end is rendered again. A burst (a restored answer, chunks queued while the page was
// busy) is rendered a few settled parts per frame. A block that becomes final (a tool block follows
// it) is brought up to date at once.
import { MarkdownSegmenter } from "../logic/markdownSegments";
import { renderMarkdownFragment } from "../markup/markdown";
import { createPart, estimatePartHeight, kPartChars, markFresh, settleEdges } from "./answerParts";
import { afterDelay, frameClock, onNextFrame } from "./frames";

interface TextBlockState {
  segmenter: MarkdownSegmenter;
  /** Settled parts not rendered yet: a burst of text is rendered over several frames. */
  backlog: string[];
  /** Nodes rendered from the growing end, replaced on the next render. */
  tail: Node[];
  /** The container settled text goes into until it holds enough, and the text it holds. */
  openPart: HTMLElement | null;
  openText: string;
  /** Nothing arrived since the last complete render. */
  current: boolean;
  lastRender: number;
  /** A wait for the block's next render is running: chunks until then ask for no display frame. */
  waiting: boolean;
  onRendered: (() => void) | null;
}

/**
 * Render work per frame before the rest waits for the next one (each block still makes progress).
 * The browser's layout and paint of the changed block come on top of it in the same frame.
 */
const kFrameBudgetMs = 8;
/**
 * A growing block is shown again at most this often: streamed text reads as smoothly at this rate.
 * The browser lays out and paints the whole block again for every change, at a cost that grows with
 * the block (some 10 ms per render at 200 KB on a slow, busy machine, whatever little was added), so
 * a long block waits one more millisecond per this many characters: its renders keep a small, fixed
 * share of the main thread however long the answer gets (400 ms between renders at 200 KB; answers
 * under 25 KB are not slowed).
 */
const kMinRenderIntervalMs = 50;
const kCharsPerIntervalMs = 500;

const blocks = new WeakMap<HTMLElement, TextBlockState>();
const pending = new Set<HTMLElement>();
let frameRequested = false;

/**
 * Renders settled text from the backlog into the open container, as much as fits in it in one call
 * (text rendered together costs less than piece by piece); returns the container it wrote to.
 */
function renderSettled(block: HTMLElement, state: TextBlockState): HTMLElement {
  let text = state.backlog.shift() ?? "";
  const room = kPartChars - state.openText.length;
  while (state.backlog.length > 0 && text.length + (state.backlog[0]?.length ?? 0) <= room) {
    text += state.backlog.shift() ?? "";
  }
  const part = state.openPart ?? block.appendChild(createPart());
  part.appendChild(renderMarkdownFragment(text));
  state.openText += text;
  estimatePartHeight(part, state.openText);
  markFresh(part);
  // A container takes whole settled pieces, so one may end up larger than the mark.
  if (state.openText.length >= kPartChars) {
    state.openPart = null;
    state.openText = "";
  } else state.openPart = part;
  return part;
}

/** Renders what arrived; false when settled parts are left for the next frame. */
function render(block: HTMLElement, state: TextBlockState, deadline: number): boolean {
  if (state.current) return true;
  const seg = state.segmenter;
  for (const node of state.tail) node.parentNode?.removeChild(node);
  state.tail = [];
  if (seg.whole) {
    state.backlog = [];
    state.openPart = null;
    state.openText = "";
    block.replaceChildren();
  } else {
    state.backlog.push(...seg.takeSettled());
    const touched: HTMLElement[] = [];
    let first = true;
    while (state.backlog.length > 0 && (first || frameClock() < deadline)) {
      const part = renderSettled(block, state);
      if (touched[touched.length - 1] !== part) touched.push(part);
      first = false;
    }
    settleEdges(touched);
    if (state.backlog.length > 0) return false;
  }
  const tail = renderMarkdownFragment(seg.rest);
  state.tail = Array.from(tail.childNodes);
  block.appendChild(tail);
  state.current = true;
  return true;
}

function intervalOf(state: TextBlockState): number {
  // Settled text left over from a burst goes on at the shortest interval, so the answer catches up.
  if (state.backlog.length > 0) return kMinRenderIntervalMs;
  return Math.max(kMinRenderIntervalMs, state.segmenter.source.length / kCharsPerIntervalMs);
}

function requestFrame(): void {
  if (frameRequested) return;
  frameRequested = true;
  onNextFrame(renderPending);
}

function renderPending(): void {
  frameRequested = false;
  const now = frameClock();
  const deadline = now + kFrameBudgetMs;
  const due = [...pending];
  pending.clear();
  const rendered: (() => void)[] = [];
  for (const block of due) {
    const state = blocks.get(block);
    if (!state) continue;
    if (state.waiting) {
      pending.add(block);
      continue;
    }
    if (now - state.lastRender < intervalOf(state)) {
      schedule(block);
      continue;
    }
    state.lastRender = now;
    if (!render(block, state, deadline)) schedule(block);
    if (state.onRendered) rendered.push(state.onRendered);
  }
  // Reading the layout (to scroll) only after every block is written lays the page out once.
  for (const callback of rendered) callback();
}

/** Marks the block as having news; it renders on the next frame once its interval has passed. */
function schedule(block: HTMLElement): void {
  pending.add(block);
  const state = blocks.get(block);
  if (!state || state.waiting) return;
  const wait = state.lastRender + intervalOf(state) - frameClock();
  if (wait <= 0) {
    requestFrame();
    return;
  }
  // Waiting frame by frame would run the page's frame work for nothing; one timer does.
  state.waiting = true;
  afterDelay(wait, () => {
    state.waiting = false;
    if (pending.has(block)) requestFrame();
  });
}

function renderNow(block: HTMLElement): void {
  const state = blocks.get(block);
  if (!state) return;
  pending.delete(block);
  render(block, state, Infinity);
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
    blocks.set(block, {
      segmenter: new MarkdownSegmenter(),
      backlog: [],
      tail: [],
      openPart: null,
      openText: "",
      current: true,
      lastRender: -Infinity,
      waiting: false,
      onRendered,
    });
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

/** True while some text block waits for a frame to show what it received. */
export function textBlocksPending(): boolean {
  return pending.size > 0;
}

/** The raw Markdown of the container's current (last) text block, or "" when it ends otherwise. */
export function currentTextBlockMarkdown(container: HTMLElement): string {
  const last = container.lastElementChild as HTMLElement | null;
  return last ? (blocks.get(last)?.segmenter.source ?? "") : "";
}
