// Markdown to sanitised nodes. Everything Claude writes is outside input: the renderer's markup only
// reaches the page after the sanitiser's default profile has removed scripts, handlers and script URLs.
import DOMPurify from "dompurify";
import { marked } from "marked";
import { setupMarkdown } from "./markdownSetup";

export function renderMarkdownFragment(markdownText: string): DocumentFragment {
  setupMarkdown();
  const html = marked.parse(markdownText, { async: false });
  return sanitizedFragment(html);
}

/** Sanitised markup for code built by the page around escaped or highlighted text. */
export function sanitizedFragment(html: string): DocumentFragment {
  return DOMPurify.sanitize(html, { RETURN_DOM_FRAGMENT: true }) ?? document.createDocumentFragment();
}
