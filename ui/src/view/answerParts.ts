// Settled parts of an answer live in containers of their own. A container is laid out and painted on
// its own (`content-visibility: auto` in the style sheet): one that is off screen costs no layout or
// paint at all and keeps the size it last had, and the growing end of a long answer no longer makes
// the browser lay out and paint everything above it again.
//
// Such a container starts a formatting context of its own, so the margins of its first and last
// blocks would stop collapsing with those of the blocks next to it, and the gaps would change. Each
// container therefore carries the margins its edge blocks had outside (set here, from their computed
// style) and cancels them inside (the style sheet's ::before and ::after), which looks exactly like
// the same blocks without a container.
//
// Containers are cut by the amount of text they hold, never by when it arrived, so a streamed answer
// ends in the same containers as the same text rendered at once.

/** Text per container: small enough that little is laid out beyond the screen, large enough to stay few. */
export const kPartChars = 3_000;

/**
 * Parts are laid out once as they are added, so that each remembers its real size: one skipped before
 * it was ever laid out would stand at an estimated height (and the page's scroll height with it). A
 * resize observer reports the first layout; from then on the part may be skipped. In a conversation
 * that is not displayed nothing is laid out, and parts go straight to their estimates.
 */
let firstLayouts: ResizeObserver | null = null;

/** Lays the part out once more before it may be skipped again: it has just grown. */
export function markFresh(part: HTMLElement): void {
  firstLayouts ??= new ResizeObserver((entries) => {
    for (const entry of entries) {
      firstLayouts?.unobserve(entry.target);
      // The size recorded in this same update is the one just laid out, whatever is changed here.
      delete (entry.target as HTMLElement).dataset["fresh"];
    }
  });
  part.dataset["fresh"] = "";
  firstLayouts.unobserve(part);
  firstLayouts.observe(part);
}

export function createPart(): HTMLElement {
  const part = document.createElement("div");
  part.className = "text-part";
  return part;
}

/**
 * The height a container is given before it was ever laid out (it keeps its real one after that),
 * from the text it holds: some 110 characters per line of prose at the desktop's width, code in its
 * own lines.
 */
export function estimatePartHeight(part: HTMLElement, text: string): void {
  let lines = 0;
  for (const line of text.split("\n")) lines += 1 + Math.floor(line.length / 110);
  part.style.setProperty("contain-intrinsic-size", `auto ${Math.min(lines * 19, 20_000)}px`);
}

const kPassThrough = new Set(["block", "list-item"]);
const kBlockLevel = new Set(["block", "list-item", "table", "flex", "grid", "flow-root"]);

/** The first (or last) child of `el` when it is an element; null when text or nothing stands there. */
function edgeChild(el: Element, top: boolean): Element | null {
  const nodes = el.childNodes;
  for (let i = top ? 0 : nodes.length - 1; i >= 0 && i < nodes.length; i += top ? 1 : -1) {
    const node = nodes[i];
    if (!node || node.nodeType === Node.COMMENT_NODE) continue;
    if (node.nodeType === Node.TEXT_NODE) {
      if ((node.textContent ?? "").trim() === "") continue;
      return null;
    }
    return node instanceof Element ? node : null;
  }
  return null;
}

/** A length property as computed (not as laid out: reading that would lay the page out), in pixels. */
function lengthOf(map: StylePropertyMapReadOnly, property: string): number {
  const value = map.get(property);
  return value instanceof CSSUnitValue && value.unit === "px" ? value.value : 0;
}

function keywordOf(map: StylePropertyMapReadOnly, property: string): string {
  return map.get(property)?.toString() ?? "";
}

/**
 * The margin the part's edge makes toward its neighbours: the largest of the margins that collapse
 * into that edge, down through blocks without border or padding on that side (a loose list's first
 * paragraph, a quote's first line).
 */
function edgeMargin(part: Element, top: boolean): number {
  const side = top ? "top" : "bottom";
  let margin = 0;
  let el = edgeChild(part, top);
  while (el) {
    const style = el.computedStyleMap();
    const display = keywordOf(style, "display");
    const position = keywordOf(style, "position");
    if (!kBlockLevel.has(display) || position === "absolute" || position === "fixed" || keywordOf(style, "float") !== "none") break;
    margin = Math.max(margin, lengthOf(style, `margin-${side}`));
    const border = keywordOf(style, `border-${side}-style`) === "none" ? 0 : lengthOf(style, `border-${side}-width`);
    const ownContext = keywordOf(style, "overflow-y") !== "visible" || keywordOf(style, "contain") !== "none";
    if (!kPassThrough.has(display) || border > 0 || lengthOf(style, `padding-${side}`) > 0 || ownContext) break;
    el = edgeChild(el, top);
  }
  return margin;
}

/**
 * Gives each part the margins of its edges. Reads every part before writing any, so the page's style
 * is worked out once for all of them.
 */
export function settleEdges(parts: readonly HTMLElement[]): void {
  const edges = parts.map((part) => (part.isConnected ? [edgeMargin(part, true), edgeMargin(part, false)] : null));
  parts.forEach((part, i) => {
    const edge = edges[i];
    if (!edge) return;
    part.style.setProperty("--part-top", `${edge[0].toFixed(2)}px`);
    part.style.setProperty("--part-bottom", `${edge[1].toFixed(2)}px`);
  });
}
