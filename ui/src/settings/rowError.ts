// A settings change that failed is told beside its control, with the reason and what to do, rather
// than in a conversation the person may not be looking at. The line goes once the next change works.
import { translate, type TranslateParams } from "../i18n";

function errorLineAfter(row: Element): HTMLElement | null {
  const next = row.nextElementSibling;
  return next instanceof HTMLElement && next.classList.contains("settings-row-error") ? next : null;
}

export function showRowError(row: Element, key: string, params: TranslateParams): void {
  let line = errorLineAfter(row);
  if (!line) {
    line = document.createElement("div");
    line.className = "settings-row-error";
    line.setAttribute("role", "alert");
    row.after(line);
  }
  line.textContent = translate(key, params);
}

export function clearRowError(row: Element): void {
  errorLineAfter(row)?.remove();
}
