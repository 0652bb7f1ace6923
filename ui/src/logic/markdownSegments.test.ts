import assert from "node:assert/strict";
import { test } from "node:test";
import { marked } from "marked";
import { setupMarkdown } from "../markup/markdownSetup";
import { MarkdownSegmenter } from "./markdownSegments";

setupMarkdown();
const render = (md: string): string => marked.parse(md, { async: false });

// Each fixture holds something that must not be cut apart, between parts that may be.
const kFixtures: Record<string, string> = {
  "paragraphs and headings": "# Title\n\nFirst paragraph\nwith a kept line break.\n\n## Next\n\nSecond **bold** one.\n\nThird.\n",
  "fenced code with blank lines": "Intro\n\n```ts\nconst a = 1;\n\n\nconst b = 2;\n```\n\nAfter the code.\n\n~~~\nx\n\n~~~~\n\nEnd\n",
  "loose list": "Steps:\n\n- one\n\n- two\n\n  continued in the item\n\n- three\n\nDone.\n",
  "ordered list then paragraph": "1. a\n2. b\n\n3. c\n\nText after.\n\n> quote\n\n> second quote\n\nLast\n",
  "indented code": "Para\n\n    code line\n\n    more code\n\nAfter\n",
  "multi-line comment": "Before\n\n<!-- PIN:NOTE\n\nstill inside\n-->\n\nAfter the comment.\n",
  "raw html block": "Text\n\n<div>\n\n*inside*\n\n</div>\n\nMore text.\n",
  "unclosed inline element": "See <span class=x>this\n\nand more</span> here.\n\nEnd.\n",
  "link reference definition": "Read [the docs][d] now.\n\nMore.\n\n[d]: https://example.com\n\nEnd.\n",
  "definition inside a quote": "Go [there][q].\n\nMore.\n\n> [q]: https://example.com/q\n\nEnd.\n",
  "table": "| a | b |\n|---|---|\n| 1 | 2 |\n\nAfter table.\n\n| c |\n|---|\n| 3 |\n",
  "unclosed bold across chunks": "Some **bold\ntext** here.\n\nAnd *more*.\n",
  "unclosed fence at the end": "Start\n\n```py\nprint(1)\n\nprint(2)\n",
};

function pieces(text: string, mode: "whole" | "bytes" | "random", seed: number): string[] {
  if (mode === "whole") return [text];
  if (mode === "bytes") return Array.from(text);
  const out: string[] = [];
  let state = seed;
  for (let i = 0; i < text.length; ) {
    state = (state * 1103515245 + 12345) % 2147483648;
    const n = 1 + (state % 17);
    out.push(text.slice(i, i + n));
    i += n;
  }
  return out;
}

test("rendering the settled parts and the rest apart equals rendering the text whole, at every chunk", () => {
  for (const [name, text] of Object.entries(kFixtures)) {
    for (const mode of ["whole", "bytes", "random"] as const) {
      const seg = new MarkdownSegmenter();
      let settled: string[] = [];
      for (const piece of pieces(text, mode, name.length)) {
        seg.append(piece);
        const taken = seg.takeSettled();
        if (seg.whole) settled = [];
        else settled.push(...taken);
        assert.equal(settled.join("") + seg.rest, seg.source, `${name} (${mode}): parts cover the text`);
        assert.equal([...settled, seg.rest].map(render).join(""), render(seg.source), `${name} (${mode}) at ${seg.source.length}`);
      }
      assert.equal(seg.source, text);
    }
  }
});

test("cuts fall only where a block can no longer change", () => {
  const cases: [string, string, boolean][] = [
    ["paragraphs", "a\n\nb\n", true],
    ["blank lines inside a fence", "```\na\n\nb\n", false],
    ["list items separated by a blank line", "- a\n\n- b\n", false],
    ["indented continuation", "- a\n\n  b\n", false],
    ["open comment", "<!-- x\n\ny\n", false],
    ["closed comment", "<!-- x -->\n\ny\n", true],
    ["unclosed inline element", "a <b>x\n\ny\n", false],
    ["element closed on its line", "a <b>x</b> and <br> and `<div>`\n\ny\n", true],
  ];
  for (const [name, text, cuts] of cases) {
    const seg = new MarkdownSegmenter();
    seg.append(text);
    assert.equal(seg.settled > 0, cuts, name);
  }
});

test("a link reference definition makes the whole text render as one", () => {
  const seg = new MarkdownSegmenter();
  seg.append("a [x][r]\n\nb\n\n");
  assert.ok(seg.settled > 0);
  seg.append("[r]: https://example.com\n");
  assert.equal(seg.whole, true);
  assert.equal(seg.settled, 0);
  seg.append("\nmore\n\nand more\n");
  assert.equal(seg.settled, 0);
});
