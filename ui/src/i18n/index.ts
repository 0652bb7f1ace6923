// Localisation of the page: the current language, text lookup with English fallback, and the pass that
// rewrites the static markup. Elements created by code call translate() themselves.

import { en } from "./en";
import { ja } from "./ja";
import { ko } from "./ko";
import { zh } from "./zh";
import { withParticle } from "../logic/koreanParticles";

export type Language = "en" | "ko" | "ja" | "zh";

export const kLanguages: readonly Language[] = ["en", "ko", "ja", "zh"];

// Values are shown through their text form, so callers may hand over a caught error as it is.
export type TranslateParams = Readonly<Record<string, unknown>>;

type TextTable = Readonly<Record<string, string>>;

// The page's tables, and after addTexts a client's own texts beside them (the phone's).
const kTables: Record<Language, TextTable> = { en, ko, ja, zh };

// One pass over the text, so a parameter value that itself looks like "{other}" is never expanded again.
const kPlaceholder = /\{([A-Za-z0-9_]+)\}/g;
const kPlaceholderWithParticle = /\{([A-Za-z0-9_]+)\}(["'”’]?)(을\(를\)|이\(가\)|은\(는\)|과\(와\)|와\(과\)|\(으\)로)?/g;

let current: Language = "en";

export function isLanguage(code: unknown): code is Language {
  return typeof code === "string" && (kLanguages as readonly string[]).includes(code);
}

export function currentLanguage(): Language {
  return current;
}

// Own keys only: a key such as "constructor" must not find Object.prototype members.
function lookup(table: Readonly<Record<string, string>>, key: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

function textOf(value: unknown): string {
  try {
    return String(value);
  } catch {
    // Objects without a prototype have no text form; show something rather than break the caller.
    return Object.prototype.toString.call(value);
  }
}

export function translate(key: string, params?: TranslateParams): string {
  const text = lookup(kTables[current], key) ?? lookup(kTables.en, key) ?? key;
  if (!params) return text;
  const filled = (name: string): string | null =>
    Object.prototype.hasOwnProperty.call(params, name) ? textOf(params[name]) : null;
  // In Korean the particle after a value is chosen by the value's last syllable ("{name}을(를)").
  if (current !== "ko") return text.replace(kPlaceholder, (placeholder: string, name: string) => filled(name) ?? placeholder);
  return text.replace(kPlaceholderWithParticle, (placeholder: string, name: string, quote: string, particle?: string) => {
    const value = filled(name);
    if (value === null) return placeholder;
    return particle ? `${value}${quote}${withParticle(value, particle).value.slice(value.length)}` : `${value}${quote}`;
  });
}

/**
 * Adds another client's texts to the four tables. A key the page already has keeps the page's text, so
 * a client shares a wording by using the page's key and cannot change it by accident.
 */
export function addTexts(extra: Readonly<Record<Language, TextTable>>): void {
  for (const lang of kLanguages) kTables[lang] = { ...extra[lang], ...kTables[lang] };
}

function systemLanguageTag(): string | undefined {
  return typeof navigator === "undefined" ? undefined : navigator.language;
}

// `preferred` stands in for the web view's preferred language tag; without it the system's is read.
export function detectLanguage(preferred: string | null | undefined = systemLanguageTag()): Language {
  const primary = (preferred || "en").split("-")[0]?.trim().toLowerCase();
  return isLanguage(primary) ? primary : "en";
}

export function setLanguage(code: string): Language {
  current = isLanguage(code) ? code : "en";
  if (typeof document !== "undefined") {
    document.documentElement.lang = current;
    applyTranslations(document);
  }
  return current;
}

// Includes the root itself when it carries the attribute, so a freshly built element can be passed directly.
function elementsWith(root: ParentNode, attribute: string): Element[] {
  const found = Array.from(root.querySelectorAll(`[${attribute}]`));
  const self = root as Partial<Element>;
  if (typeof self.hasAttribute === "function" && self.hasAttribute(attribute)) found.unshift(root as Element);
  return found;
}

// Texts go in as plain text (textContent and attributes), never as markup.
export function applyTranslations(root?: ParentNode): void {
  const scope = root ?? (typeof document === "undefined" ? undefined : document);
  if (!scope) return;
  for (const el of elementsWith(scope, "data-i18n")) {
    el.textContent = translate(el.getAttribute("data-i18n") ?? "");
  }
  for (const el of elementsWith(scope, "data-i18n-placeholder")) {
    el.setAttribute("placeholder", translate(el.getAttribute("data-i18n-placeholder") ?? ""));
  }
  for (const el of elementsWith(scope, "data-i18n-title")) {
    el.setAttribute("title", translate(el.getAttribute("data-i18n-title") ?? ""));
  }
  // The name a screen reader says for a control that shows only a symbol.
  for (const el of elementsWith(scope, "data-i18n-aria-label")) {
    el.setAttribute("aria-label", translate(el.getAttribute("data-i18n-aria-label") ?? ""));
  }
}

// System-log stamp: 24-hour "HH:MM:SS" local time. Every language of the page writes it the same way
// (the locale formats of en-US, ko, ja and zh with a 23-hour cycle and two-digit fields agree), so it is
// built from the digits: the locale formatter loads the engine's date and time-zone data, about 4 MB that
// the page otherwise never needs and keeps for as long as the program runs.
export function formatLogTime(date: Date = new Date()): string {
  const two = (n: number): string => String(n).padStart(2, "0");
  return `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}
