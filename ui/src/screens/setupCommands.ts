// What the set-up screens share: their log boxes and status lines. Their host commands are in
// host/setupCommands.ts.

/** The set-up log boxes keep line breaks and follow their last line. */
export function appendSetupLog(log: HTMLElement, line: string): void {
  log.textContent = `${log.textContent ?? ""}${line}\n`;
  log.scrollTop = log.scrollHeight;
}

/** Shows a status line in one of the set-up colours. */
export function showSetupStatus(el: HTMLElement, text: string, tone: "success" | "error" | "info"): void {
  el.textContent = text;
  el.classList.remove("hidden", "setup-success", "setup-error", "setup-info");
  el.classList.add(`setup-${tone}`);
}
