import assert from "node:assert/strict";
import { test } from "node:test";
import { escapeHtml } from "./escapeHtml";

test("escapeHtml replaces &, < and > and leaves quotes alone", () => {
  const cases: [string, string][] = [
    ["<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"],
    ["a & b", "a &amp; b"],
    ["&lt; stays visible as typed", "&amp;lt; stays visible as typed"],
    [`say "hi" it's`, `say "hi" it's`],
    ["", ""],
  ];
  for (const [input, expected] of cases) assert.equal(escapeHtml(input), expected, input);
});
