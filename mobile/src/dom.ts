// Element building for the screens (el is the page's own helper). Text always goes in as textContent,
// never as markup.
import { el } from "../../ui/src/widgets/element";
import { translate } from "./i18n";

export { el };

/** The bar at the top of every signed-in screen: an optional back link, a title, and actions. */
export function topBar(title: string, back: string | null, ...actions: HTMLElement[]): HTMLElement {
  const bar = el("header", { class: "top-bar" });
  if (back !== null) bar.append(el("a", { class: "back", text: "‹", attrs: { href: back, "aria-label": translate("phone_back") } }));
  bar.append(el("h1", { text: title }), el("div", { class: "actions" }, ...actions));
  return bar;
}

export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/**
 * Makes `parent`'s children exactly `nodes`, in order, moving or removing only what differs: nodes
 * already in place are not touched, so an unchanged message keeps its element, its layout and its
 * scroll position.
 */
export function placeChildren(parent: Element, nodes: readonly Node[]): void {
  let cursor = parent.firstChild;
  for (const node of nodes) {
    if (node === cursor) {
      cursor = cursor.nextSibling;
      continue;
    }
    parent.insertBefore(node, cursor);
  }
  while (cursor) {
    const next: ChildNode | null = cursor.nextSibling;
    cursor.remove();
    cursor = next;
  }
}
