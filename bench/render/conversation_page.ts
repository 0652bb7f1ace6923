// Runs in Chromium: a conversation of many long answers restored into a tab that is not shown (as a
// project's listener restores it at sign-in), then the tab opened and the conversation scrolled.
import "../../ui/src/styles/theme.css";
import "../../ui/src/styles/conversation.css";
import { appendAssistantText, appendUserMessage, createAssistantContainer, forceScrollToBottom } from "../../ui/src/view/conversation";
import { textBlocksPending } from "../../ui/src/view/assistantText";
import { setupMarkdown } from "../../ui/src/markup/markdownSetup";
import { renderMarkdownFragment } from "../../ui/src/markup/markdown";
import { longAnswer } from "./answer";

declare global {
  interface Window {
    restoreTab: (id: string, answers: number, bytes: number) => Promise<number>;
    openTab: (id: string) => Promise<number>;
    scrollThrough: (id: string, step: number) => Promise<{ frames: number; longestMs: number; over16: number }>;
  }
}

const frame = (): Promise<number> => new Promise((resolve) => requestAnimationFrame(resolve));
/** Resolves once the frame after the next one has been drawn: a task queued from a frame runs after its paint. */
const afterPaint = (): Promise<void> =>
  new Promise((resolve) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(0);
    }),
  );

window.vexloSettings = { autoScroll: true, toolBlocksExpanded: false };
setupMarkdown();
renderMarkdownFragment(longAnswer(8192));

window.restoreTab = async (id, answers, bytes) => {
  const content = document.getElementById("tab-content") as HTMLElement;
  const conv = document.createElement("div");
  conv.className = "conversation";
  conv.id = `conv-${id}`;
  content.appendChild(conv);
  const t0 = performance.now();
  for (let i = 0; i < answers; i++) {
    appendUserMessage(`Question ${i + 1}: go on with the next step`, id);
    // Each answer a little different, so no two render alike.
    appendAssistantText(createAssistantContainer(id), longAnswer(bytes + i * 97).slice(i * 31), id);
  }
  while (textBlocksPending()) await frame();
  return performance.now() - t0;
};

/** Shows the tab as activating it does, and returns the time until its end has been painted. */
window.openTab = async (id) => {
  await afterPaint();
  const t0 = performance.now();
  for (const c of document.querySelectorAll(".conversation")) c.classList.toggle("active", c.id === `conv-${id}`);
  window.vexloActiveProjectId = id;
  const conv = document.getElementById(`conv-${id}`) as HTMLElement;
  forceScrollToBottom(conv);
  await afterPaint();
  return performance.now() - t0;
};

/** Scrolls from the top to the end, `step` pixels a frame; the frames' times come from a trace. */
window.scrollThrough = async (id, step) => {
  const conv = document.getElementById(`conv-${id}`) as HTMLElement;
  conv.scrollTop = 0;
  await afterPaint();
  let frames = 0;
  while (conv.scrollTop + conv.clientHeight < conv.scrollHeight - 1) {
    conv.scrollTop += step;
    await frame();
    frames++;
  }
  await afterPaint();
  return { frames, longestMs: 0, over16: 0 };
};
