// Markdown and code-highlighting set-up, done once before anything renders.
import hljs from "highlight.js/lib/core";
import bash from "highlight.js/lib/languages/bash";
import css from "highlight.js/lib/languages/css";
import dart from "highlight.js/lib/languages/dart";
import diff from "highlight.js/lib/languages/diff";
import javascript from "highlight.js/lib/languages/javascript";
import json from "highlight.js/lib/languages/json";
import markdown from "highlight.js/lib/languages/markdown";
import python from "highlight.js/lib/languages/python";
import rust from "highlight.js/lib/languages/rust";
import sql from "highlight.js/lib/languages/sql";
import typescript from "highlight.js/lib/languages/typescript";
import xml from "highlight.js/lib/languages/xml";
import yaml from "highlight.js/lib/languages/yaml";
import { marked } from "marked";
import { fencedCodeMarkup } from "./highlight";

const kLanguages: [string[], Parameters<typeof hljs.registerLanguage>[1]][] = [
  [["javascript", "js"], javascript],
  [["typescript", "ts"], typescript],
  [["python", "py"], python],
  [["rust"], rust],
  [["bash", "sh", "shell"], bash],
  [["json"], json],
  [["css"], css],
  [["html", "xml"], xml],
  [["yaml", "yml"], yaml],
  [["sql"], sql],
  [["dart"], dart],
  [["markdown", "md"], markdown],
  [["diff"], diff],
];

let done = false;

export function setupMarkdown(): void {
  if (done) return;
  done = true;
  for (const [names, language] of kLanguages) {
    for (const name of names) hljs.registerLanguage(name, language);
  }
  marked.setOptions({ gfm: true, breaks: true });
  marked.use({
    renderer: {
      code({ text, lang }) {
        return fencedCodeMarkup(text, lang);
      },
    },
  });
}
