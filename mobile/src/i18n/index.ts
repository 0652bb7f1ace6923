// The phone in the user's language: the page's four languages and its lookup, with the phone's own
// texts added beside the page's tables. A choice made in Settings wins over the browser's languages.
import { addTexts, currentLanguage, isLanguage, kLanguages, setLanguage, translate, type Language } from "../../../ui/src/i18n/index";
import { en } from "./en";
import { ja } from "./ja";
import { ko } from "./ko";
import { zh } from "./zh";

export { currentLanguage, kLanguages, translate, type Language };

const kStorageKey = "vexlo-phone-language";

/** Each language by its own name: a reader finds theirs whatever language is shown. */
export const kLanguageNames: Readonly<Record<Language, string>> = { en: "English", ko: "한국어", ja: "日本語", zh: "中文" };

/**
 * The language to show: the stored choice when it is one of the four, else the first of the browser's
 * languages (most preferred first) whose primary part is one of them, else English.
 */
export function pickLanguage(stored: unknown, browserLanguages: readonly string[]): Language {
  if (isLanguage(stored)) return stored;
  for (const tag of browserLanguages) {
    const primary = tag.split("-")[0]?.trim().toLowerCase();
    if (isLanguage(primary)) return primary;
  }
  return "en";
}

function browserLanguages(): string[] {
  return navigator.languages.length ? [...navigator.languages] : [navigator.language];
}

/** The choice stored in Settings, or null to follow the browser. */
export function storedLanguage(): Language | null {
  try {
    const value = localStorage.getItem(kStorageKey);
    return isLanguage(value) ? value : null;
  } catch {
    return null;
  }
}

/** The language the browser asks for, as the phone would pick it without a stored choice. */
export function browserLanguage(): Language {
  return pickLanguage(null, browserLanguages());
}

export function startLanguage(): Language {
  addTexts({ en, ko, ja, zh });
  return setLanguage(pickLanguage(storedLanguage(), browserLanguages()));
}

/** Stores the choice (null: follow the browser) and switches to it. */
export function chooseLanguage(choice: Language | null): Language {
  try {
    if (choice) localStorage.setItem(kStorageKey, choice);
    else localStorage.removeItem(kStorageKey);
  } catch {
    // Private modes may refuse storage: the choice then lasts until the page is closed.
  }
  return setLanguage(choice ?? browserLanguage());
}
