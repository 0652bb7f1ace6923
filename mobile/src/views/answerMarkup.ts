// An answer's Markdown as the phone shows it: the shared renderer's sanitised nodes, made usable with
// a screen reader and a keyboard. A code block wider than the screen scrolls sideways, so it takes
// focus to be scrolled without a finger; an image the answer gave no description is marked as
// decoration rather than read out as its address.
import { renderMarkdownFragment } from "../../../ui/src/markup/markdown";

export function renderAnswerMarkdown(markdown: string): DocumentFragment {
  const fragment = renderMarkdownFragment(markdown);
  for (const pre of fragment.querySelectorAll("pre")) pre.tabIndex = 0;
  for (const img of fragment.querySelectorAll("img:not([alt])")) img.setAttribute("alt", "");
  return fragment;
}
