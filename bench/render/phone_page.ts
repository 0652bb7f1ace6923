// Runs in Chromium: the phone's conversation list with 50 long answers, built the way the phone
// builds it (its message views, one placement of the list), then scrolled frame by frame.
import "../../mobile/src/style.css";
import { placeChildren } from "../../mobile/src/dom";
import type { Message } from "../../mobile/src/model";
import { lazyAnswers } from "../../mobile/src/views/lazyAnswers";
import { messageView } from "../../mobile/src/views/messageView";
import { longAnswer } from "./answer";

declare global {
  interface Window {
    openBench(count: number, bytes: number): Promise<{ buildMs: number; firstFrameMs: number; height: number }>;
    scrollBench(step: number): Promise<{ frames: number; longestMs: number; over16: number }>;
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

window.openBench = async (count, bytes) => {
  const list = document.getElementById("messages") as HTMLElement;
  const lazy = lazyAnswers(list);
  const actions = { answer: () => Promise.resolve(), renderLater: (body: HTMLElement, markdown: string) => lazy.renderLater(body, markdown) };
  const messages = Array.from({ length: count }, (_, i) => answer(i, `${i}. ${longAnswer(bytes)}`));
  await nextFrame();
  const t0 = performance.now();
  const nodes = messages.map((m) => messageView(m, actions)).filter((n): n is HTMLElement => n !== null);
  placeChildren(list, nodes);
  list.scrollTop = list.scrollHeight;
  const height = list.scrollHeight;
  const buildMs = performance.now() - t0;
  // The first frame after the build has laid out and painted the opened conversation.
  await nextFrame();
  await new Promise((resolve) => setTimeout(resolve, 0));
  return { buildMs, firstFrameMs: performance.now() - t0, height };
};

window.scrollBench = async (step) => {
  const list = document.getElementById("messages") as HTMLElement;
  list.scrollTop = list.scrollHeight;
  await nextFrame();
  let frames = 0;
  let longest = 0;
  let over16 = 0;
  // Upwards, as a reader goes back through a conversation; each frame's work includes the layout.
  while (list.scrollTop > 0) {
    const start = await nextFrame();
    list.scrollTop -= step;
    void list.getBoundingClientRect();
    const work = performance.now() - start;
    frames++;
    longest = Math.max(longest, work);
    if (work > 16) over16++;
  }
  return { frames, longestMs: longest, over16 };
};
