// What the set-up screens share: their log boxes and status lines. Their host commands are in
// host/setupCommands.ts.
import { translate } from "../i18n";

/** The set-up log boxes keep line breaks and follow their last line. */
export function appendSetupLog(log: HTMLElement, line: string): void {
  log.textContent = `${log.textContent ?? ""}${line}\n`;
  log.scrollTop = log.scrollHeight;
}

/**
 * Shows a status line in one of the set-up colours. With `key` the line follows a later change of
 * language; without one (a host's own error text) it stays as given.
 */
export function showSetupStatus(el: HTMLElement, text: string, tone: "success" | "error" | "info", key?: string): void {
  if (key) el.setAttribute("data-i18n", key);
  else el.removeAttribute("data-i18n");
  el.textContent = text;
  el.classList.remove("hidden", "setup-success", "setup-error", "setup-info");
  el.classList.add(`setup-${tone}`);
}

/** A keyed text shown in an element, kept in step with the language. */
export function showKeyedLine(el: HTMLElement, key: string): void {
  el.setAttribute("data-i18n", key);
  el.textContent = translate(key);
  el.classList.remove("hidden");
}
