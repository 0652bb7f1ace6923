// A settings change that failed is told beside its control, with the reason and what to do, rather
// than in a conversation the person may not be looking at; the control goes back to what is really in
// effect. The line goes once the next change of that control works.
import { errorText } from "../host/bridge";
import { translate, type TranslateParams } from "../i18n";

/** The row a control stands in; a control outside any row carries its line itself. */
export function rowOf(control: Element): Element {
  return control.closest(".settings-row") ?? control;
}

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

export interface RowChange {
  /** Makes the change; a rejection is the refusal, its text the reason. */
  commit(): Promise<unknown>;
  /** Shows again what is in effect after the refusal. */
  revert(reason: string): void;
  /** The line beside the control: the reason as {error} and what to do next. */
  failedKey: string;
}

/**
 * Makes a change that the host or the system may refuse. The control is locked meanwhile, since a
 * second click before the first answered would race it. Resolves whether the change was made.
 */
export async function changeRow(control: HTMLInputElement | HTMLSelectElement | HTMLButtonElement, change: RowChange): Promise<boolean> {
  const row = rowOf(control);
  control.disabled = true;
  try {
    await change.commit();
    clearRowError(row);
    return true;
  } catch (err) {
    const reason = err === undefined || err === null ? "" : errorText(err);
    change.revert(reason);
    showRowError(row, change.failedKey, { error: reason || translate("settings_failed_no_reason") });
    return false;
  } finally {
    control.disabled = false;
  }
}
