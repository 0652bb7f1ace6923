// Markdown to sanitised nodes, for the desktop page and the phone alike: one renderer and one set of
// sanitiser settings. Everything Claude writes is outside input: the renderer's markup only reaches a
// page after the sanitiser's default profile has removed scripts, handlers and script URLs. Lint keeps
// markup out of every other module of both clients.
import DOMPurify from "dompurify";
import { marked } from "marked";
import { setupMarkdown } from "./markdownSetup";

// The default profile, less what lets an answer act on the page around it: a style sheet or style
// attribute can restyle or cover the window, and a form can send the page somewhere else.
const kProfile = { RETURN_DOM_FRAGMENT: true as const, FORBID_TAGS: ["style", "form"], FORBID_ATTR: ["style"] };

export function renderMarkdownFragment(markdownText: string): DocumentFragment {
  setupMarkdown();
  const html = marked.parse(markdownText, { async: false });
  return sanitizedFragment(html);
}

/** Sanitised markup for code built by the page around escaped or highlighted text. */
export function sanitizedFragment(html: string): DocumentFragment {
  return DOMPurify.sanitize(html, kProfile) ?? document.createDocumentFragment();
}
