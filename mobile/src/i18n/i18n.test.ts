import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { en as pageEn } from "../../../ui/src/i18n/en";
import { en } from "./en";
import { ja } from "./ja";
import { ko } from "./ko";
import { zh } from "./zh";
import { pickLanguage } from "./index";

const placeholders = (text: string): string[] => [...new Set(text.match(/\{[A-Za-z0-9_]+\}/g) ?? [])].sort();

for (const [lang, table] of Object.entries({ ko, ja, zh })) {
  test(`the phone's ${lang} texts have exactly the English keys, the same placeholders and no empty text`, () => {
    assert.deepEqual(Object.keys(table).sort(), Object.keys(en).sort());
    for (const [key, english] of Object.entries(en)) {
      assert.deepEqual(placeholders(table[key] ?? ""), placeholders(english), `placeholders of ${lang}.${key}`);
      assert.notEqual((table[key] ?? "").trim(), "", `${lang}.${key} is empty`);
    }
  });
}

test("the phone's keys are its own, and every key its code names exists in English", () => {
  assert.deepEqual(Object.keys(en).filter((key) => key in pageEn), [], "a phone key would hide the page's text");
  const sources: string[] = [];
  const walk = (dir: string): void => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.name.endsWith(".ts") && !entry.name.endsWith(".test.ts")) sources.push(readFileSync(full, "utf8"));
    }
  };
  // Unit tests run from mobile/.
  walk("src");
  const named = sources.flatMap((s) => [...s.matchAll(/translate\(\s*"([a-z0-9_]+)"/g)].map((m) => m[1] ?? ""));
  const keysInTables = sources.flatMap((s) => [...s.matchAll(/"((?:phone|pin|pins|usage|update|approval|activity|settings)_[a-z0-9_]+)"/g)].map((m) => m[1] ?? ""));
  assert.ok(named.length > 20, "the scan found the phone's texts");
  assert.deepEqual([...new Set([...named, ...keysInTables])].filter((key) => !(key in en) && !(key in pageEn)), []);
});

test("the language: a stored choice, else the first browser language the phone speaks, else English", () => {
  const rows: [unknown, string[], string][] = [
    [null, ["ko-KR", "en-US"], "ko"],
    [null, ["fr-FR", "ja-JP"], "ja"],
    [null, ["zh-Hant-TW"], "zh"],
    [null, ["ZH-cn"], "zh"],
    [null, ["fr-FR", "de"], "en"],
    [null, [], "en"],
    ["ja", ["ko-KR"], "ja"],
    ["xx", ["ko-KR"], "ko"],
    [7, ["zh"], "zh"],
  ];
  for (const [stored, browser, want] of rows) assert.equal(pickLanguage(stored, browser), want, `${String(stored)} ${browser.join(",")}`);
});
