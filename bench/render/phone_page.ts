// Runs in Chromium: the phone's conversation list with long answers, built the way the phone builds it
// (its message views, rendered as they come into view, one placement of the list), then scrolled frame
// by frame. The same list as plain text, all of it in the page at once, is the floor a frame cannot go
// below on this machine.
import "../../mobile/src/style.css";
import { el, placeChildren } from "../../mobile/src/dom";
import type { Message } from "../../mobile/src/model";
import { lazyAnswers } from "../../mobile/src/views/lazyAnswers";
import { messageView } from "../../mobile/src/views/messageView";
import { longAnswer } from "./answer";

interface Frames {
  frames: number;
  /** Time from a frame's start to the end of the bench's scroll and layout in it. */
  longestMs: number;
  over16: number;
  /** Intervals between frames: a frame that took too long delays the next one. */
  intervalP50: number;
  intervalP95: number;
  intervalMax: number;
  /** Largest move of the content in view that the scroll did not cause (an answer taking its height). */
  jumpPx: number;
}

declare global {
  interface Window {
    openBench(count: number, bytes: number, plain: boolean): Promise<{ buildMs: number; firstFrameMs: number; height: number; formattedInView: number }>;
    scrollBench(step: number): Promise<Frames>;
  }
}

function answer(i: number, text: string): Message {
  return {
    id: `a${i}`, role: "assistant", text, attachmentName: null, steps: [], todos: [], sentFile: null, timeMs: i, pending: false,
    tools: [{ tool: "Edit", detail: "src/lines.ts", diff: [{ kind: "old", text: "a" }, { kind: "new", text: "b" }] }],
    questions: [], retry: undefined, rateLimit: undefined, runCost: undefined,
  };
}

const nextFrame = (): Promise<number> => new Promise((resolve) => requestAnimationFrame(resolve));

window.openBench = async (count, bytes, plain) => {
  const list = document.getElementById("messages") as HTMLElement;
  const lazy = lazyAnswers(list);
  const actions = { answer: () => Promise.resolve(), renderLater: (body: HTMLElement, markdown: string, id: string) => lazy.renderLater(body, markdown, id) };
  const messages = Array.from({ length: count }, (_, i) => answer(i, `${i}. ${longAnswer(bytes)}`));
  await nextFrame();
  const t0 = performance.now();
  const nodes = plain
    ? messages.map((m) => el("div", { class: "msg assistant", attrs: { "data-id": m.id } }, el("p", { text: m.text })))
    : messages.map((m) => messageView(m, actions)).filter((n): n is HTMLElement => n !== null);
  placeChildren(list, nodes);
  list.scrollTop = list.scrollHeight;
  lazy.renderVisible();
  const height = list.scrollHeight;
  const buildMs = performance.now() - t0;
  // The first frame after the build has laid out and painted the opened conversation.
  await nextFrame();
  await new Promise((resolve) => setTimeout(resolve, 0));
  // Formatted text in view: what the reader sees of the conversation once it opened.
  const view = list.getBoundingClientRect();
  const formatted = [...list.querySelectorAll(".msg.assistant .markdown h2, .msg.assistant .markdown pre")].filter((e) => {
    const r = e.getBoundingClientRect();
    return r.bottom > view.top && r.top < view.bottom;
  }).length;
  return { buildMs, firstFrameMs: performance.now() - t0, height, formattedInView: formatted };
};

const quantile = (sorted: number[], q: number): number => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;

window.scrollBench = async (step) => {
  const list = document.getElementById("messages") as HTMLElement;
  const box = list.getBoundingClientRect();
  const probe = { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  list.scrollTop = list.scrollHeight;
  let last = await nextFrame();
  let frames = 0;
  let longest = 0;
  let over16 = 0;
  let jump = 0;
  const intervals: number[] = [];
  let anchor: Element | null = null;
  let anchorTop = 0;
  // Upwards, as a reader goes back through a conversation; each frame's work includes the layout.
  while (list.scrollTop > 0) {
    const start = await nextFrame();
    intervals.push(start - last);
    last = start;
    // The content in view is followed through one element while it stays in view (hit testing every
    // frame would cost more than the frame itself).
    const top = anchor?.isConnected ? anchor.getBoundingClientRect().top : NaN;
    if (!Number.isNaN(top)) jump = Math.max(jump, Math.abs(top - anchorTop));
    list.scrollTop -= step;
    if (!anchor?.isConnected || top < box.top || top > box.bottom - step) anchor = document.elementFromPoint(probe.x, probe.y);
    anchorTop = anchor?.getBoundingClientRect().top ?? 0;
    const work = performance.now() - start;
    frames++;
    longest = Math.max(longest, work);
    if (work > 16) over16++;
  }
  intervals.sort((a, b) => a - b);

  return { frames, longestMs: longest, over16, intervalP50: quantile(intervals, 0.5), intervalP95: quantile(intervals, 0.95), intervalMax: intervals.at(-1) ?? NaN, jumpPx: jump };
};
