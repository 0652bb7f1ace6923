// Elements of the network section whose text comes from the tables: the key stays on the element, so
// the text follows a change of language (applyTranslations reads data-i18n).
import { translate } from "../i18n";
import { el } from "../widgets/element";

export function element<K extends keyof HTMLElementTagNameMap>(tag: K, className = "", i18nKey = ""): HTMLElementTagNameMap[K] {
  if (!i18nKey) return el(tag, { class: className });
  return el(tag, { class: className, text: translate(i18nKey), attrs: { "data-i18n": i18nKey } });
}
