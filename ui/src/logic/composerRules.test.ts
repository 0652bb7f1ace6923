import assert from "node:assert/strict";
import { test } from "node:test";
import { baseName, isImageFile, pasteAction, type PasteAction, type PasteData } from "./composerRules";

test("a paste asks the host for copied files only when the clipboard may hold them", () => {
  const plain = (plainText: string, more: Partial<PasteData> = {}): PasteData => ({ hasFiles: false, plainText, hasHtml: false, ...more });
  const cases: [string, PasteData, PasteAction][] = [
    ["files on the clipboard", { hasFiles: true, plainText: "", hasHtml: false }, "files"],
    ["files with text beside them", { hasFiles: true, plainText: "/tmp/a.txt", hasHtml: true }, "files"],
    ["a plain word", plain("notes"), "maybe-files"],
    ["a word with spaces around", plain("  report.pdf \n"), "maybe-files"],
    ["a path as text", plain("/tmp/a.txt"), "default"],
    ["a Windows path as text", plain("C:\\work\\a.txt"), "default"],
    ["several lines", plain("one\ntwo"), "default"],
    ["300 characters on one line", plain("x".repeat(300)), "default"],
    ["exactly 260 characters", plain("x".repeat(260)), "maybe-files"],
    ["text copied from a page", plain("notes", { hasHtml: true }), "default"],
    ["only spaces", plain("   "), "default"],
  ];
  for (const [name, data, expected] of cases) assert.equal(pasteAction(data), expected, name);
});

test("image files by extension, and base names of both path styles", () => {
  for (const name of ["a.PNG", "b.jpeg", "c.heic", "d.svg", "x.y.webp"]) assert.ok(isImageFile(name), name);
  for (const name of ["a.pdf", "png", "archive.png.zip", ""]) assert.ok(!isImageFile(name), name);
  assert.equal(baseName("/home/u/My Files/a.txt"), "a.txt");
  assert.equal(baseName("C:\\Users\\u\\b.png"), "b.png");
  assert.equal(baseName("plain"), "plain");
});
