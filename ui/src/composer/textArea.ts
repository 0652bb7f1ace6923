// Composer text areas grow with their content up to a limit.

export const kMainInputMaxHeight = 120;
export const kPanelInputMaxHeight = 80;

export function mainInput(): HTMLTextAreaElement | null {
  return document.getElementById("prompt-input") as HTMLTextAreaElement | null;
}

/** Resets the height and, unless `grow` is false, sets it to the content's height up to `max`. */
export function fitTextArea(input: HTMLTextAreaElement, max: number, grow = true): void {
  input.style.height = "auto";
  if (grow) input.style.height = `${Math.min(input.scrollHeight, max)}px`;
}
