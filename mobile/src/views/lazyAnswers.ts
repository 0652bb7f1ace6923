// Answers render when they come near the visible part of the list, one piece per display frame: an
// answer is cut where its Markdown can be cut (the page's segmenter), and each frame renders the piece
// of the waiting answer nearest the view that lies nearest the view — forwards into an answer below,
// backwards from the end of an answer above — so the browser lays out and paints one small piece per
// frame, never a whole answer. Scrolling through a long conversation then never waits on the renderer
// for longer than one piece.
//
// The pieces not rendered yet are held by gaps as tall as they will be: in proportion to the height
// the answer had when last shown at this width (remembered for the page's lifetime, so reopening a
// conversation moves nothing), or else to an estimate from the text. A finished answer out of sight is
// neither laid out nor painted, and keeps the height it had.
import { MarkdownSegmenter } from "../../../ui/src/logic/markdownSegments";
import { el } from "../dom";
import { estimatedAnswerHeight, kSliceChars, RememberedHeights, sliceParts } from "../lazyRenderModel";
import { renderAnswerMarkdown } from "./answerMarkup";

/** How far outside the visible list an answer starts rendering: about two screens. */
const kAhead = "1600px 0px";
/** Two conversations' worth of answers at a couple of widths. */
const kRememberedAnswers = 400;

const remembered = new RememberedHeights(kRememberedAnswers);

export interface LazyAnswers {
  /** Renders the Markdown into `body` once it comes near the visible part of the list. */
  renderLater(body: HTMLElement, markdown: string, id: string): void;
  /** Renders at once what of the waiting answers the reader sees now, so a conversation opens readable. */
  renderVisible(): void;
  dispose(): void;
}

interface Job {
  body: HTMLElement;
  id: string;
  markdown: string;
  /** How tall the answer is expected to stand, until its pieces are known. */
  expected: number;
  /** Pieces of Markdown, each rendering the same on its own as inside the whole answer; cut when it starts. */
  pieces: string[];
  /** Expected height of each piece, adding up to `expected`. */
  heights: number[];
  /** Pieces [front, back) are rendered; the gaps stand for the rest. */
  front: number;
  back: number;
  started: boolean;
  before: HTMLElement;
  after: HTMLElement;
  near: boolean;
}

function piecesOf(markdown: string): string[] {
  const segmenter = new MarkdownSegmenter();
  segmenter.append(markdown);
  if (segmenter.whole) return [markdown];
  const parts = segmenter.takeSettled();
  parts.push(segmenter.rest);
  return sliceParts(parts, kSliceChars);
}

/** The answer's box against the visible part of the list. */
function placeOf(node: Element, view: DOMRect): { distance: number; rect: DOMRect } {
  const rect = node.getBoundingClientRect();
  const distance = rect.bottom < view.top ? view.top - rect.bottom : rect.top > view.bottom ? rect.top - view.bottom : 0;
  return { distance, rect };
}

/** The width heights are remembered for; reading it lays nothing out. */
const width = (): number => window.innerWidth;

const sum = (values: readonly number[], from: number, to: number): number => values.slice(from, to).reduce((a, b) => a + b, 0);

export function lazyAnswers(root: HTMLElement): LazyAnswers {
  const jobs = new Map<Element, Job>();
  const ids = new WeakMap<Element, string>();
  let frame = 0;

  // A finished answer's height is known once the browser has laid it out: remembered from then on, and
  // only then may the browser skip its bubble out of sight, which would otherwise stand at a guess.
  const sized = new ResizeObserver((entries) => {
    // Every size is read before anything is written, so the browser lays the list out once.
    const measured = entries.map((entry) => {
      const body = entry.target as HTMLElement;
      const bubble = body.parentElement;
      return { body, bubble, height: entry.borderBoxSize[0]?.blockSize ?? 0, outer: bubble?.getBoundingClientRect().height ?? 0 };
    });
    for (const { body, bubble, height, outer } of measured) {
      const id = ids.get(body);
      if (!id || height <= 0) continue;
      remembered.set(id, width(), height);
      if (bubble && outer > 0 && !bubble.classList.contains("rendered")) {
        bubble.style.setProperty("contain-intrinsic-size", `auto ${outer}px`);
        bubble.classList.add("rendered");
      }
    }
  });

  const finish = (job: Job): void => {
    jobs.delete(job.body);
    near.unobserve(job.body);
    job.before.remove();
    job.after.remove();
    ids.set(job.body, job.id);
    sized.observe(job.body);
  };

  const setGaps = (job: Job): void => {
    job.before.style.height = `${job.started ? sum(job.heights, 0, job.front) : job.expected}px`;
    job.after.style.height = `${sum(job.heights, job.back, job.heights.length)}px`;
  };

  /**
   * Renders the job's next piece: forwards when the reader meets the answer at its top, backwards when
   * at its end. Starts the answer in the direction its place asks for.
   */
  const renderPiece = (job: Job, rect: DOMRect, view: DOMRect): number => {
    if (!job.started) {
      job.started = true;
      job.pieces = piecesOf(job.markdown);
      // The pieces share the height the answer stands at now, so cutting it moves nothing.
      const guessed = job.pieces.map(estimatedAnswerHeight);
      const total = sum(guessed, 0, guessed.length);
      job.heights = guessed.map((h) => (total > 0 ? (h * job.expected) / total : 0));
      const fromTop = rect.top >= view.top;
      job.front = job.back = fromTop ? 0 : job.pieces.length;
      setGaps(job);
    }
    const forwards = job.front === 0 || (job.back < job.pieces.length && rect.top >= view.top);
    const index = forwards ? job.back++ : --job.front;
    const piece = renderAnswerMarkdown(job.pieces[index] ?? "");
    if (forwards) job.after.before(piece);
    else job.before.after(piece);
    setGaps(job);
    if (job.front === 0 && job.back === job.pieces.length) finish(job);
    return job.heights[index] ?? 0;
  };

  const nearest = (view: DOMRect): { job: Job; rect: DOMRect } | null => {
    let best: { job: Job; rect: DOMRect } | null = null;
    let bestDistance = Infinity;
    for (const job of jobs.values()) {
      if (!job.near) continue;
      const { distance, rect } = placeOf(job.body, view);
      if (distance < bestDistance) {
        best = { job, rect };
        bestDistance = distance;
      }
    }
    return best;
  };

  const schedule = (): void => {
    if (frame === 0 && [...jobs.values()].some((j) => j.near)) frame = requestAnimationFrame(work);
  };

  // One piece per frame: with the frame's layout and paint of that piece it stays within the frame.
  function work(): void {
    frame = 0;
    const view = root.getBoundingClientRect();
    const found = nearest(view);
    if (found) renderPiece(found.job, found.rect, view);
    schedule();
  }

  const near = new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        const job = jobs.get(entry.target);
        if (!job) continue;
        job.near = entry.isIntersecting;
        // An answer drawn again (its document changed) leaves its old body behind: nothing left to render.
        if (!job.near && !job.body.isConnected) {
          jobs.delete(job.body);
          near.unobserve(job.body);
        }
      }
      schedule();
    },
    { root, rootMargin: kAhead },
  );

  return {
    renderLater(body, markdown, id) {
      const gap = (): HTMLElement => el("div", { class: "lazy-gap", attrs: { "aria-hidden": "true" } });
      const expected = remembered.get(id, width()) ?? estimatedAnswerHeight(markdown);
      const job: Job = { body, id, markdown, expected, pieces: [], heights: [], front: 0, back: 0, started: false, before: gap(), after: gap(), near: false };
      body.replaceChildren(job.before, job.after);
      setGaps(job);
      jobs.set(body, job);
      near.observe(body);
    },
    renderVisible() {
      if (jobs.size === 0) return;
      const view = root.getBoundingClientRect();
      for (const job of [...jobs.values()]) {
        const { distance, rect } = placeOf(job.body, view);
        if (distance > 0) continue;
        // The pieces within the visible part, by their expected heights; the rest come frame by frame.
        const shown = rect.top >= view.top ? view.bottom - rect.top : rect.bottom - view.top;
        let covered = 0;
        while (jobs.has(job.body) && covered < shown) covered += renderPiece(job, rect, view);
      }
      schedule();
    },
    dispose() {
      if (frame !== 0) cancelAnimationFrame(frame);
      near.disconnect();
      sized.disconnect();
      jobs.clear();
    },
  };
}
