// Finds where a growing Markdown text can be cut so that the part before the cut renders the same on
// its own as inside the whole text. A streamed answer then renders each settled part once and only
// re-renders the part still growing.
//
// A cut goes only before a line that follows a blank line, starts in its first column and cannot
// continue what stood before it: not inside a fenced code block, an HTML comment or a raw HTML block,
// and not before an indented line, a list item or a block quote (these may join the block above).
// A link reference definition can change links anywhere in the text, so once one appears the whole
// text is rendered as one again.

const kFenceOpen = /^ {0,3}(`{3,}|~{3,})/;
const kListOrQuote = /^([-*+]|\d{1,9}[.)])(\s|$)|^>/;
const kRawBlockOpen = /^ {0,3}<(script|pre|style|textarea)(\s|>|$)/i;
const kOpenTag = /<([a-zA-Z][a-zA-Z0-9-]*)(?=[\s/>]|$)/g;
const kVoidElements = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"]);

/** True when the line opens an element it does not close (code spans aside): it may wrap what follows. */
function opensElement(line: string): boolean {
  const prose = line.replace(/(`+)[^`]*?\1/g, "");
  for (const match of prose.matchAll(kOpenTag)) {
    const name = (match[1] ?? "").toLowerCase();
    if (kVoidElements.has(name)) continue;
    if (!prose.toLowerCase().includes(`</${name}`, (match.index ?? 0) + 1)) return true;
  }
  return false;
}
const kLinkDefinition = /^\s*(?:(?:[-*+]|\d{1,9}[.)])\s+|>\s*)*\[[^\]]+\]:/;

export class MarkdownSegmenter {
  // Strings here only grow by appending or shrink from the front by small amounts: the whole text is
  // never searched or copied per chunk, so a long answer costs the same per chunk as a short one.
  private all = "";
  private unsettled = "";
  private newlySettled: string[] = [];
  private partial = "";
  private length = 0;
  private fence: string | null = null;
  private rawBlockEnd: RegExp | null = null;
  private inComment = false;
  private blankBefore = false;
  private noMoreCuts = false;
  /** End of the settled part: text before it never changes how it renders. */
  settled = 0;
  /** Set once the text can only be rendered as a whole. */
  whole = false;

  append(chunk: string): void {
    if (chunk === "") return;
    this.all += chunk;
    this.unsettled += chunk;
    let lineStart = this.length - this.partial.length;
    // Only the new chunk can hold the end of the line that is still open.
    let end = this.partial.length + chunk.indexOf("\n");
    this.partial += chunk;
    this.length += chunk.length;
    if (end < this.partial.length - chunk.length) end = -1;
    while (end >= 0) {
      this.line(lineStart, this.partial.slice(0, end));
      lineStart += end + 1;
      this.partial = this.partial.slice(end + 1);
      end = this.partial.indexOf("\n");
    }
    // A definition still being written already applies to the text rendered with it.
    if (this.fence === null && !this.inComment && kLinkDefinition.test(this.partial)) this.renderWhole();
  }

  /** The whole text received so far. */
  get source(): string {
    return this.all;
  }

  /** The parts that became settled since the last call, in order; each renders on its own. */
  takeSettled(): string[] {
    const out = this.newlySettled;
    this.newlySettled = [];
    return out;
  }

  /** The text after the settled part, which may still render differently as it grows. */
  get rest(): string {
    return this.unsettled;
  }

  private cutAt(position: number): void {
    const offset = position - this.settled;
    if (offset > 0) this.newlySettled.push(this.unsettled.slice(0, offset));
    this.unsettled = this.unsettled.slice(offset);
    this.settled = position;
  }

  private renderWhole(): void {
    this.whole = true;
    this.noMoreCuts = true;
    this.settled = 0;
    this.newlySettled = [];
    this.unsettled = this.all;
  }

  private line(start: number, line: string): void {
    if (this.fence !== null) {
      const close = /^ {0,3}(`{3,}|~{3,})\s*$/.exec(line);
      if (close?.[1] && close[1][0] === this.fence[0] && close[1].length >= this.fence.length) this.fence = null;
      return;
    }
    if (this.inComment) {
      if (line.includes("-->")) this.inComment = false;
      return;
    }
    if (this.rawBlockEnd) {
      if (this.rawBlockEnd.test(line)) this.rawBlockEnd = null;
      return;
    }
    if (line.trim() === "") {
      this.blankBefore = true;
      return;
    }
    if (this.blankBefore && !this.noMoreCuts && !/^\s/.test(line) && !kListOrQuote.test(line)) this.cutAt(start);
    this.blankBefore = false;

    if (kLinkDefinition.test(line)) {
      this.renderWhole();
      return;
    }
    const fence = kFenceOpen.exec(line);
    if (fence?.[1]) {
      this.fence = fence[1];
      return;
    }
    const comment = line.lastIndexOf("<!--");
    if (comment >= 0 && !line.slice(comment + 4).includes("-->")) {
      this.inComment = true;
      return;
    }
    const raw = kRawBlockOpen.exec(line);
    if (raw?.[1]) {
      const end = new RegExp(`</${raw[1]}>`, "i");
      if (!end.test(line)) this.rawBlockEnd = end;
      return;
    }
    // An element left open may wrap whatever follows it once the page parses the markup.
    if (opensElement(line)) this.noMoreCuts = true;
  }
}
