import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { parseDirectives, stripDirectives, type Directive } from "./directives";

const keys = (ds: Directive[]): string[] => ds.map((d) => d.key);

describe("parseDirectives", () => {
  const cases: { name: string; text: string; want: unknown[] }[] = [
    {
      name: "a pin with a description",
      text: "Done. <!-- PIN:NOTE: Use the sandbox key | Decision -->",
      want: [{ kind: "pin", key: "NOTE:Use the sandbox key", pin: { type: "NOTE", content: "Use the sandbox key", description: "Decision", tag: "" } }],
    },
    {
      name: "a pin without a bar is all content; spaces around the marker parts are allowed",
      text: "<!--PIN:FILE:/a/b.ts-->",
      want: [{ kind: "pin", key: "FILE:/a/b.ts", pin: { type: "FILE", content: "/a/b.ts", description: "", tag: "" } }],
    },
    {
      name: "a LINK takes its tag from a bracket word, also an unknown one",
      text: "<!-- PIN:LINK: https://x.dev/docs | [Docs] Reference -->",
      want: [{ kind: "pin", key: "LINK:https://x.dev/docs", pin: { type: "LINK", content: "https://x.dev/docs", description: "Reference", tag: "docs" } }],
    },
    {
      name: "a LINK without a bracket tag takes it from the host",
      text: "<!-- PIN:LINK: https://play.google.com/store/apps/details?id=a | Store page -->",
      want: [
        {
          kind: "pin",
          key: "LINK:https://play.google.com/store/apps/details?id=a",
          pin: { type: "LINK", content: "https://play.google.com/store/apps/details?id=a", description: "Store page", tag: "playstore" },
        },
      ],
    },
    { name: "an empty pin body is no pin", text: "<!-- PIN:NOTE:  | only a description -->", want: [] },
    { name: "an unknown pin type is no pin", text: "<!-- PIN:SECRET: x -->", want: [] },
    { name: "lower-case keywords are not markers", text: "<!-- pin:NOTE: x -->", want: [] },
    { name: "a pin body cannot span lines", text: "<!-- PIN:NOTE: a\nb -->", want: [] },
    {
      name: "delete markers",
      text: "<!-- PIN_DELETE_ALL:NOTE --> <!-- PIN_DELETE: /old/path -->",
      want: [
        { kind: "deleteAll", key: "CMD:delete_all:NOTE", type: "NOTE" },
        { kind: "deleteOne", key: "CMD:delete:/old/path", content: "/old/path" },
      ],
    },
    {
      name: "HISTORY uses title when summary is missing",
      text: '<!-- HISTORY: {"type":"feature","title":"Login screen"} -->',
      want: [{ kind: "history", key: "HISTORY:feature:Login screen", entry: { type: "feature", summary: "Login screen", description: "" } }],
    },
    { name: "HISTORY that does not parse is ignored", text: '<!-- HISTORY: {"type":"feature", -->', want: [] },
    { name: "HISTORY without a type is ignored", text: '<!-- HISTORY: {"summary":"x"} -->', want: [] },
    {
      name: "SHARE may span lines and its key keeps the first 50 characters",
      text: `<!-- SHARE: {\n"text":"${"a".repeat(60)}",\n"label":"L"} -->`,
      want: [{ kind: "share", key: `SHARE:${"a".repeat(50)}`, data: { text: "a".repeat(60), label: "L" } }],
    },
    {
      name: "SENDFILE names the file after the last path part",
      text: '<!-- SENDFILE: {"path":"/home/u/out/report.pdf"} -->',
      want: [{ kind: "sendfile", key: "SENDFILE:/home/u/out/report.pdf", file: { path: "/home/u/out/report.pdf", name: "report.pdf", description: "" } }],
    },
    {
      name: "JSON fields of the wrong type count as empty",
      text: '<!-- EMAIL: {"subject":5,"body":"Hi","to":["a"]} -->',
      want: [{ kind: "email", key: "EMAIL:", data: { to: "", cc: "", subject: "", body: "Hi" } }],
    },
    {
      name: "the first closing ends a marker, so an object cut by one is none",
      text: '<!-- EMAIL: {"subject":"a-->b"} -->',
      want: [],
    },
  ];
  for (const c of cases) {
    test(c.name, () => assert.deepEqual(parseDirectives(c.text), c.want));
  }

  test("kinds come in the fixed order whatever their order in the text", () => {
    const text = '<!-- SENDFILE: {"path":"/f"} --> <!-- CALENDAR: {"title":"T","start":"s"} --> <!-- PIN:NOTE: n --> <!-- EMAIL: {"subject":"S"} -->';
    assert.deepEqual(keys(parseDirectives(text)), ["NOTE:n", "EMAIL:S", "CALENDAR:T:s", "SENDFILE:/f"]);
  });

  test("two EMAIL markers with one subject share a key; different subjects do not", () => {
    const text = '<!-- EMAIL: {"subject":"A","body":"1"} --> <!-- EMAIL: {"subject":"A","body":"2"} --> <!-- EMAIL: {"subject":"B"} -->';
    assert.deepEqual(keys(parseDirectives(text)), ["EMAIL:A", "EMAIL:A", "EMAIL:B"]);
  });

  test("a marker streamed in pieces acts only once its closing has arrived, whatever the cut", () => {
    const answer = 'Intro text.\n<!-- PIN:LINK: https://github.com/o/r | [github] Repo -->\nMore <!-- HISTORY: {"type":"bugfix","summary":"Fix"} --> end';
    const closings = [answer.indexOf("-->") + 3, answer.lastIndexOf("-->") + 3];
    for (let cut = 0; cut <= answer.length; cut++) {
      const found = keys(parseDirectives(answer.slice(0, cut)));
      const want = closings.filter((c) => c <= cut).length;
      assert.equal(found.length, want, `cut at ${cut}`);
    }
    assert.deepEqual(keys(parseDirectives(answer)), ["LINK:https://github.com/o/r", "HISTORY:bugfix:Fix"]);
  });

  test("random chunkings of a stream see each marker with the same key every time", () => {
    const answer = "a <!-- PIN:VERSION: 1.2.3 | bump --> b <!-- PIN_DELETE_ALL:CRED --> c <!-- SHARE: {\"text\":\"x\\ny\"} -->";
    let seed = 7;
    for (let round = 0; round < 50; round++) {
      let text = "";
      const seen = new Set<string>();
      let i = 0;
      while (i < answer.length) {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        const n = 1 + (seed % 9);
        text += answer.slice(i, i + n);
        i += n;
        for (const k of keys(parseDirectives(text))) seen.add(k);
      }
      assert.deepEqual([...seen], ["VERSION:1.2.3", "CMD:delete_all:CRED", "SHARE:x\ny"]);
    }
  });
});

describe("stripDirectives", () => {
  const cases: [string, string, string][] = [
    ["markers vanish and the text is trimmed", "  Answer.\n<!-- PIN:NOTE: a | b -->\n", "Answer."],
    ["an answer of only directives is empty", '<!-- PIN:FILE: /x --> <!-- HISTORY: {"type":"docs","summary":"s"} -->', ""],
    ["a HISTORY that does not parse is still removed", 'Done <!-- HISTORY: {"type": } -->', "Done"],
    ["delete-all takes any word", "x <!-- PIN_DELETE_ALL: whatever -->", "x"],
    ["a multi-line SHARE is removed whole", 'Draft:\n<!-- SHARE: {\n"text":"hi"\n} -->', "Draft:"],
    ["an unclosed marker stays", "text <!-- PIN:NOTE: open", "text <!-- PIN:NOTE: open"],
    ["ordinary comments stay", "a <!-- note to self --> b", "a <!-- note to self --> b"],
    ["text between markers is kept", "one <!-- PIN:NOTE: a --> two <!-- SENDFILE: {\"path\":\"/f\"} --> three", "one  two  three"],
  ];
  for (const [name, input, want] of cases) test(name, () => assert.equal(stripDirectives(input), want));
});
