import assert from "node:assert/strict";
import { test } from "node:test";
import { attachmentTempName, contentTypeFor, megabytes, safeFileName } from "./fileNames";

test("safe file names", () => {
  const cases: [string, string][] = [
    ["report-v1_final.pdf", "report-v1_final.pdf"],
    ["my report (1).pdf", "my_report__1_.pdf"],
    ["../../etc/passwd", ".._.._etc_passwd"],
    ["보고서.pdf", "보고서.pdf"],
    ["ひらがなカタカナ漢字.txt", "ひらがなカタカナ漢字.txt"],
    ["emoji😀.png", "emoji_.png"],
    ["ー.txt", "_.txt"],
  ];
  for (const [name, want] of cases) assert.equal(safeFileName(name), want, name);
});

test("content types follow the lower-cased extension", () => {
  const cases: [string, string][] = [
    ["a.PDF", "application/pdf"],
    ["photo.JPEG", "image/jpeg"],
    ["sheet.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"],
    ["archive.tar.gz", "application/octet-stream"],
    ["noext", "application/octet-stream"],
    ["a.constructor", "application/octet-stream"],
  ];
  for (const [name, want] of cases) assert.equal(contentTypeFor(name), want, name);
});

test("sizes in megabytes to one decimal", () => {
  assert.equal(megabytes(150000000), "143.1");
  assert.equal(megabytes(1048576), "1.0");
});

test("temporary names of downloaded attachments", () => {
  const cases: [string, string][] = [
    ["photo.jpg", "vexlo-img-5.jpg"],
    ["noext", "vexlo-img-5.noext"],
    ["trailing.", "vexlo-img-5.png"],
    ["", "vexlo-img-5.png"],
    ["x.a/../b", "vexlo-img-5.b"],
  ];
  for (const [name, want] of cases) assert.equal(attachmentTempName(name, 5), want, name);
});
