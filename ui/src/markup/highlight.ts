// Code highlighting for fenced blocks (with automatic detection as fallback) and for tool blocks
// (known languages only). Results are markup that still passes the sanitiser with its block.
import hljs from "highlight.js/lib/core";
import { escapeHtml } from "../logic/escapeHtml";
import { isKnownLanguage } from "../logic/codeLanguage";

function languageClass(lang: string): string {
  return /^[\w+#.-]+$/.test(lang) ? ` language-${lang}` : "";
}

function tryHighlight(code: string, language: string): string | null {
  try {
    return hljs.highlight(code, { language, ignoreIllegals: true }).value;
  } catch {
    return null;
  }
}

function tryAuto(code: string): string | null {
  try {
    return hljs.highlightAuto(code).value;
  } catch {
    return null;
  }
}

/** A fenced block: its language when known, else detection, else plain escaped text. */
export function fencedCodeMarkup(code: string, info: string | undefined): string {
  const lang = (info ?? "").trim().split(/\s+/)[0] ?? "";
  const known = isKnownLanguage(lang) ? tryHighlight(code, lang.toLowerCase()) : null;
  const body = known ?? tryAuto(code);
  if (body === null) return `<pre><code${lang ? ` class="${languageClass(lang).trim()}"` : ""}>${escapeHtml(code)}</code></pre>\n`;
  return `<pre><code class="hljs${languageClass(lang)}">${body}</code></pre>\n`;
}

/** Tool code: highlighted in a known language, otherwise escaped; never guessed. */
export function toolCodeMarkup(code: string, language: string | null): string {
  const highlighted = language && isKnownLanguage(language) ? tryHighlight(code, language) : null;
  return highlighted ?? escapeHtml(code);
}
