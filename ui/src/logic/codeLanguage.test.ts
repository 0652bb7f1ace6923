import assert from "node:assert/strict";
import { test } from "node:test";
import { isKnownLanguage, languageForPath } from "./codeLanguage";

test("a file path picks its language by the extension after the last dot", () => {
  const cases: [string | null, string | null][] = [
    ["src/app.tsx", "typescript"],
    ["config.toml", "yaml"],
    ["Makefile", null],
    ["/a.b/README", null],
    ["index.HTML", "html"],
    ["icon.svg", "xml"],
    ["comp.svelte", "html"],
    ["data.jsonl", "json"],
    ["script.zsh", "bash"],
    ["lib.rs", "rust"],
    ["notes.txt", null],
    ["archive.tar.gz", null],
    ["x.constructor", null],
    ["", null],
    [null, null],
  ];
  for (const [path, expected] of cases) assert.equal(languageForPath(path), expected, String(path));
});

test("only the registered names count as known languages", () => {
  for (const name of ["js", "TypeScript", "shell", "yml", "md", "diff", "html"]) assert.ok(isKnownLanguage(name), name);
  for (const name of ["go", "c++", "toml", "", null, "__proto__"]) assert.ok(!isKnownLanguage(name), String(name));
});
