// Status lines of Settings ("● Active", "○ Inactive", "⚠ failure"): a mark and a keyed text, so a
// language change translates them with the rest of the page.
import { translate } from "../i18n";

export type StatusTone = "on" | "off" | "error";

export function showStatus(el: HTMLElement, mark: string, key: string, tone: StatusTone): void {
  const text = document.createElement("span");
  text.setAttribute("data-i18n", key);
  text.textContent = translate(key);
  el.replaceChildren(mark, text);
  setTone(el, tone);
}

/** A failure's own text (not translated), or "Failed" when it has none. */
export function showFailure(el: HTMLElement, failure: string): void {
  el.replaceChildren(`⚠ ${failure || "Failed"}`);
  setTone(el, "error");
}

function setTone(el: HTMLElement, tone: StatusTone): void {
  el.classList.toggle("status-on", tone === "on");
  el.classList.toggle("status-error", tone === "error");
}

/** A button whose text follows a key, also after a language change. */
export function setButtonKey(button: HTMLElement, key: string): void {
  button.setAttribute("data-i18n", key);
  button.textContent = translate(key);
}
