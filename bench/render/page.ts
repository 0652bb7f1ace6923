// Runs in Chromium: streams the answer into a conversation through the page's renderer and through a
// re-render of the whole block on every chunk. Burst: chunks in tasks of their own as fast as they
// come, real display frames between them. One per frame: frames driven by hand, one chunk each, on a
// 60 Hz clock; a frame's time covers the chunk, the render and the layout it forces.
import "../../ui/src/styles/theme.css";
import "../../ui/src/styles/conversation.css";
import { appendAssistantText, createAssistantContainer } from "../../ui/src/view/conversation";
import { setDelayScheduler, setFrameClock, setFrameScheduler } from "../../ui/src/view/frames";
import { renderMarkdownFragment } from "../../ui/src/markup/markdown";
import { flushTextBlocks, textBlocksPending } from "../../ui/src/view/assistantText";
import { setupMarkdown } from "../../ui/src/markup/markdownSetup";
import { chunksOf, longAnswer } from "./answer";

interface Figures {
  totalMs: number;
  longestFrameMs: number;
  framesOver16: number;
  frames: number;
  markup: string;
}

function freshConversation(id: string): HTMLElement {
  const content = document.getElementById("tab-content") as HTMLElement;
  content.replaceChildren();
  const conv = document.createElement("div");
  conv.className = "conversation active";
  conv.id = `conv-${id}`;
  content.appendChild(conv);
  return conv;
}

interface Mode {
  conv: HTMLElement;
  container: HTMLElement;
  frame: (chunk: string) => void;
}

function batchedMode(): Mode {
  const conv = freshConversation("bench");
  let due: (() => void)[] = [];
  let timers: { at: number; cb: () => void }[] = [];
  let frame = 0;
  setFrameScheduler((cb) => due.push(cb));
  // Frames driven by hand stand for a 60 Hz display; waits end on the frame they run out in.
  setFrameClock(() => frame * 16.7);
  setDelayScheduler((ms, cb) => timers.push({ at: frame * 16.7 + ms, cb }));
  const container = createAssistantContainer("bench");
  return {
    conv,
    container,
    frame: (chunk) => {
      frame++;
      appendAssistantText(container, chunk, "bench");
      const ended = timers.filter((t) => t.at <= frame * 16.7);
      timers = timers.filter((t) => t.at > frame * 16.7);
      for (const t of ended) t.cb();
      const now = due;
      due = [];
      for (const cb of now) cb();
    },
  };
}

function naiveMode(): Mode {
  const conv = freshConversation("naive");
  const container = document.createElement("div");
  container.className = "msg-assistant";
  const block = document.createElement("div");
  block.className = "text-block";
  container.appendChild(block);
  conv.appendChild(container);
  let raw = "";
  return {
    conv,
    container,
    frame: (chunk) => {
      raw += chunk;
      block.replaceChildren(renderMarkdownFragment(raw));
    },
  };
}

/** One chunk per task, like one chunk per display frame; each task ends with the layout it forces. */
function stream(chunks: string[], mode: Mode): Promise<Figures> {
  const times: number[] = [];
  return new Promise((resolve) => {
    let i = 0;
    const step = (): void => {
      const chunk = chunks[i++];
      if (chunk === undefined) {
        resolve({
          totalMs: times.reduce((a, b) => a + b, 0),
          longestFrameMs: Math.max(...times),
          framesOver16: times.filter((t) => t > 16).length,
          frames: times.length,
          markup: mode.container.innerHTML,
        });
        return;
      }
      const t0 = performance.now();
      mode.frame(chunk);
      mode.conv.scrollTop = mode.conv.scrollHeight;
      times.push(performance.now() - t0);
      setTimeout(step, 0);
    };
    setTimeout(step, 0);
  });
}

/**
 * Chunks as the bridge delivers them: each in its own task, as fast as they come, with the page's
 * display frames running in between. The naive mode renders on every chunk; the page's renderer on
 * the frames.
 */
function burst(chunks: string[], mode: Mode, realFrames: boolean): Promise<string> {
  if (realFrames) setFrameScheduler((cb) => requestAnimationFrame(() => cb()));
  setFrameClock(() => performance.now());
  setDelayScheduler((ms, cb) => setTimeout(cb, ms));
  const channel = new MessageChannel();
  return new Promise((resolve) => {
    let i = 0;
    channel.port1.onmessage = () => {
      const chunk = chunks[i++];
      if (chunk === undefined) {
        // Done once every received chunk is on screen.
        const settle = (): void => {
          if (textBlocksPending()) requestAnimationFrame(settle);
          else requestAnimationFrame(() => resolve(mode.container.innerHTML));
        };
        requestAnimationFrame(settle);
        return;
      }
      mode.frame(chunk);
      channel.port2.postMessage(0);
    };
    channel.port2.postMessage(0);
  });
}

function pageMode(): Mode {
  const conv = freshConversation("bench");
  const container = createAssistantContainer("bench");
  return { conv, container, frame: (chunk) => appendAssistantText(container, chunk, "bench") };
}

/** Renders whole on every `every`-th chunk (and the last), so a long run can be sampled. */
function naiveScrollingMode(every: number, count: number): Mode {
  const mode = naiveMode();
  let seen = 0;
  let waiting = "";
  return {
    ...mode,
    frame: (chunk) => {
      seen++;
      waiting += chunk;
      if (seen % every !== 0 && seen !== count) return;
      mode.frame(waiting);
      waiting = "";
      requestAnimationFrame(() => {
        mode.conv.scrollTop = mode.conv.scrollHeight;
      });
    },
  };
}

declare global {
  interface Window {
    runRenderBench: (mode: "batched" | "naive", bytes: number, count: number) => Promise<Figures>;
    runBurstBench: (mode: "batched" | "naive", bytes: number, count: number, every: number) => Promise<string>;
    wholeMarkup: (bytes: number) => string;
    pageWholeMarkup: (bytes: number) => Promise<string>;
  }
}

window.vexloSettings = { autoScroll: true, toolBlocksExpanded: false };
window.vexloActiveProjectId = "bench";
setupMarkdown();
// Highlighting grammars compile on first use; both modes start with them compiled.
renderMarkdownFragment(longAnswer(8192));
window.runRenderBench = (mode, bytes, count) => stream(chunksOf(longAnswer(bytes), count), mode === "batched" ? batchedMode() : naiveMode());
window.runBurstBench = (mode, bytes, count, every) => {
  const chunks = chunksOf(longAnswer(bytes), count);
  return mode === "batched" ? burst(chunks, pageMode(), true) : burst(chunks, naiveScrollingMode(every, chunks.length), false);
};
window.wholeMarkup = (bytes) => {
  const block = document.createElement("div");
  block.className = "text-block";
  block.appendChild(renderMarkdownFragment(longAnswer(bytes)));
  const container = document.createElement("div");
  container.appendChild(block);
  return container.innerHTML;
};
/** The whole answer through the page's renderer at once, in the conversation: what streaming must end as. */
window.pageWholeMarkup = async (bytes) => {
  const container = createAssistantContainer("bench");
  appendAssistantText(container, longAnswer(bytes), "bench");
  flushTextBlocks(container);
  // Parts are marked fresh until their first layout.
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const markup = container.innerHTML;
  container.remove();
  return markup;
};
