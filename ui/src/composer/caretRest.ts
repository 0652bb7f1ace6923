// Puts the page's text fields to rest when left focused and unused (see logic/caretRest.ts): the
// wake-up listens in the capture phase, so a key makes the field writable before the key's text
// goes in.
import { CaretRest } from "../logic/caretRest";

type TextField = HTMLTextAreaElement | HTMLInputElement;
const kTextTypes = new Set(["text", "search", "email", "url", "tel", "password", "number"]);

function textField(el: EventTarget | Element | null): TextField | null {
  if (el instanceof HTMLTextAreaElement) return el;
  if (el instanceof HTMLInputElement && kTextTypes.has(el.type)) return el;
  return null;
}

export function installCaretRest(): void {
  const rest = new CaretRest({
    after(ms, fn) {
      const id = setTimeout(fn, ms);
      return () => clearTimeout(id);
    },
  });
  const onUse = (): void => {
    const field = textField(document.activeElement);
    if (field) rest.used(field);
  };
  document.addEventListener("focusin", (event) => {
    const field = textField(event.target);
    if (field) rest.used(field);
  });
  document.addEventListener("focusout", () => rest.left());
  for (const type of ["keydown", "pointerdown", "paste", "dragenter", "compositionstart"]) {
    document.addEventListener(type, onUse, { capture: true });
  }
  window.addEventListener("focus", onUse);
}
