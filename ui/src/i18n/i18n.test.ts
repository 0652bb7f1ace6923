import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { afterEach, describe, test } from "node:test";

import { en } from "./en";
import {
  applyTranslations,
  currentLanguage,
  detectLanguage,
  formatLogTime,
  kLanguages,
  setLanguage,
  translate,
  type Language,
  type TranslateParams,
} from "./index";
import { ja } from "./ja";
import { ko } from "./ko";
import { zh } from "./zh";

const tables: Record<Language, Record<string, string>> = { en, ko, ja, zh };

function placeholders(text: string): string[] {
  return [...new Set(text.match(/\{[A-Za-z0-9_]+\}/g) ?? [])].sort();
}

// Stands in for the page's markup: just enough of Element and ParentNode for the translation pass.
class FakeElement {
  textContent: string | null;
  private readonly attrs: Map<string, string>;
  constructor(attrs: Record<string, string>, text = "") {
    this.attrs = new Map(Object.entries(attrs));
    this.textContent = text;
  }
  getAttribute(name: string): string | null {
    return this.attrs.get(name) ?? null;
  }
  setAttribute(name: string, value: string): void {
    this.attrs.set(name, value);
  }
  hasAttribute(name: string): boolean {
    return this.attrs.has(name);
  }
}

class FakeRoot {
  constructor(private readonly elements: FakeElement[]) {}
  querySelectorAll(selector: string): FakeElement[] {
    const attribute = /^\[([a-z0-9-]+)\]$/.exec(selector)?.[1];
    assert.ok(attribute, `unexpected selector ${selector}`);
    return this.elements.filter((el) => el.hasAttribute(attribute));
  }
}

function asParentNode(root: FakeRoot | FakeElement): ParentNode {
  return root as unknown as ParentNode;
}

afterEach(() => {
  setLanguage("en");
});

describe("text tables", () => {
  test("English holds every key the page's markup names", () => {
    // Unit tests run from ui/, beside the markup.
    const markup = readFileSync("index.html", "utf8");
    const named = [...markup.matchAll(/data-i18n(?:-placeholder|-title)?="([^"]+)"/g)].map((m) => m[1] ?? "");
    assert.ok(named.length > 0, "the markup names no keys");
    assert.deepEqual(
      named.filter((key) => !(key in en)),
      [],
    );
  });

  for (const lang of kLanguages.filter((l) => l !== "en")) {
    test(`${lang} has exactly the English keys, the same placeholders and no empty text`, () => {
      const table = tables[lang];
      assert.deepEqual(Object.keys(table).sort(), Object.keys(en).sort());
      for (const [key, english] of Object.entries(en)) {
        assert.deepEqual(placeholders(table[key] ?? ""), placeholders(english), `placeholders of ${lang}.${key}`);
        assert.notEqual(table[key]?.trim(), "", `${lang}.${key} is empty`);
      }
    });
  }

  test("multi-line texts keep their line structure in every language", () => {
    for (const lang of kLanguages) {
      assert.equal(tables[lang]["settings_winpower_confirm"]?.split("\n").length, 9, lang);
      assert.equal(tables[lang]["team_mode_warning"]?.split("\n").length, 6, lang);
    }
  });
});

describe("translate", () => {
  const nullPrototype = Object.create(null) as object;
  const cases: { name: string; lang: Language; key: string; params?: TranslateParams; want: string }[] = [
    { name: "English text", lang: "en", key: "toolbar_idle", want: "Idle" },
    { name: "current language text", lang: "ko", key: "toolbar_idle", want: ko["toolbar_idle"] ?? "" },
    { name: "unknown key is shown as itself", lang: "ja", key: "no_such_key", want: "no_such_key" },
    { name: "prototype member names are not keys", lang: "zh", key: "constructor", want: "constructor" },
    { name: "toString is not a key", lang: "en", key: "toString", want: "toString" },
    { name: "parameter replaced", lang: "en", key: "log_signed_in", params: { email: "a@b.c" }, want: "Signed in as a@b.c" },
    { name: "numbers use their text form", lang: "en", key: "team_member_count", params: { count: 5 }, want: "5 members" },
    {
      name: "error object uses its text form",
      lang: "en",
      key: "log_error",
      params: { error: new Error("boom") },
      want: "Error: Error: boom",
    },
    { name: "every occurrence replaced", lang: "en", key: "{a} and {a}", params: { a: 1 }, want: "1 and 1" },
    { name: "placeholder without a parameter stays", lang: "en", key: "usage_reset_hours", params: { hours: 3 }, want: "3h {mins}m" },
    { name: "no parameters leaves placeholders", lang: "en", key: "log_model", want: "Model: {model}" },
    { name: "extra parameters are ignored", lang: "en", key: "toolbar_idle", params: { count: 2 }, want: "Idle" },
    {
      name: "a value that looks like a placeholder is not expanded again",
      lang: "en",
      key: "usage_reset_days",
      params: { days: "{hours}", hours: 2 },
      want: "{hours}d 2h",
    },
    { name: "replacement patterns in values stay literal", lang: "en", key: "log_watching", params: { name: "$&$1" }, want: "Watching: $&$1" },
    { name: "placeholders in translated text", lang: "ja", key: "usage_reset_hours", params: { hours: 1, mins: 5 }, want: "1時間5分" },
    {
      name: "a value without a text form does not throw",
      lang: "en",
      key: "log_error",
      params: { error: nullPrototype },
      want: "Error: [object Object]",
    },
  ];
  for (const c of cases) {
    test(c.name, () => {
      setLanguage(c.lang);
      assert.equal(translate(c.key, c.params), c.want);
    });
  }

  test("a key missing from the current table falls back to English", () => {
    const saved = ko["toolbar_idle"];
    delete ko["toolbar_idle"];
    try {
      setLanguage("ko");
      assert.equal(translate("toolbar_idle"), "Idle");
    } finally {
      if (saved !== undefined) ko["toolbar_idle"] = saved;
    }
  });
});

describe("language selection", () => {
  const cases: [string | null, Language][] = [
    ["zh-TW", "zh"],
    ["zh-Hans-CN", "zh"],
    ["pt-BR", "en"],
    ["ko", "ko"],
    ["ja-JP", "ja"],
    ["en-GB", "en"],
    ["KO-kr", "ko"],
    ["fr", "en"],
    ["", "en"],
    [null, "en"],
  ];
  for (const [tag, want] of cases) {
    test(`preferred ${JSON.stringify(tag)} selects ${want}`, () => {
      assert.equal(detectLanguage(tag), want);
    });
  }

  test("without an argument the web view's preferred language is read", () => {
    const saved = Object.getOwnPropertyDescriptor(globalThis, "navigator");
    Object.defineProperty(globalThis, "navigator", { value: { language: "ja-JP" }, configurable: true });
    try {
      assert.equal(detectLanguage(), "ja");
    } finally {
      if (saved) Object.defineProperty(globalThis, "navigator", saved);
      else Reflect.deleteProperty(globalThis, "navigator");
    }
  });

  test("setLanguage accepts the four codes and turns anything else into English", () => {
    for (const [code, want] of [
      ["ja", "ja"],
      ["zh", "zh"],
      ["de", "en"],
      ["", "en"],
      ["KO", "en"],
    ] as const) {
      setLanguage("ko");
      assert.equal(setLanguage(code), want, code);
      assert.equal(currentLanguage(), want, code);
    }
  });
});

describe("applyTranslations", () => {
  test("rewrites texts, placeholders and titles as plain text, also those changed since", () => {
    const badge = new FakeElement({ "data-i18n": "toolbar_idle" }, "Listening (3)");
    const field = new FakeElement({ "data-i18n-placeholder": "input_placeholder", placeholder: "Send a message..." });
    const button = new FakeElement({ "data-i18n-title": "settings_title", title: "Settings" });
    const unknown = new FakeElement({ "data-i18n": "no_such_key" }, "x");
    const plain = new FakeElement({ id: "untouched" }, "keep me");
    setLanguage("ja");
    applyTranslations(asParentNode(new FakeRoot([badge, field, button, unknown, plain])));
    assert.equal(badge.textContent, ja["toolbar_idle"]);
    assert.equal(field.getAttribute("placeholder"), ja["input_placeholder"]);
    assert.equal(button.getAttribute("title"), ja["settings_title"]);
    assert.equal(unknown.textContent, "no_such_key");
    assert.equal(plain.textContent, "keep me");
  });

  test("a root element that carries a key is translated too", () => {
    class FakeContainer extends FakeElement {
      querySelectorAll(): FakeElement[] {
        return [];
      }
    }
    const container = new FakeContainer({ "data-i18n": "pins_title" }, "Pins");
    setLanguage("zh");
    applyTranslations(asParentNode(container));
    assert.equal(container.textContent, zh["pins_title"]);
  });

  test("setLanguage marks the page's language and retranslates it", () => {
    const label = new FakeElement({ "data-i18n": "dialog_cancel" }, "Cancel");
    const root = new FakeRoot([label]);
    const documentElement = { lang: "" };
    const fakeDocument = { documentElement, querySelectorAll: root.querySelectorAll.bind(root) };
    Object.defineProperty(globalThis, "document", { value: fakeDocument, configurable: true });
    try {
      setLanguage("ko");
      assert.equal(documentElement.lang, "ko");
      assert.equal(label.textContent, ko["dialog_cancel"]);
      setLanguage("xx");
      assert.equal(documentElement.lang, "en");
      assert.equal(label.textContent, "Cancel");
    } finally {
      Reflect.deleteProperty(globalThis, "document");
    }
  });

  test("without a page and without a root it does nothing", () => {
    assert.doesNotThrow(() => applyTranslations());
  });
});

describe("formatLogTime", () => {
  const stamps: [Date, string][] = [
    [new Date(2026, 0, 2, 0, 5, 9), "00:05:09"],
    [new Date(2026, 0, 2, 13, 0, 0), "13:00:00"],
    [new Date(2026, 0, 2, 23, 59, 59), "23:59:59"],
  ];
  for (const lang of kLanguages) {
    test(`24-hour HH:MM:SS in ${lang}`, () => {
      setLanguage(lang);
      for (const [date, want] of stamps) assert.equal(formatLogTime(date), want);
    });
  }
});
