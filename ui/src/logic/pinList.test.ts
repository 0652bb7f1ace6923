import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  choiceWrites,
  deletionWrites,
  groupPins,
  mergePins,
  objectsFreedBy,
  pinFromDocument,
  planVersionSave,
  type Pin,
  type PinChoice,
  type PinState,
  type PinWrite,
} from "./pinList";
import { assembleSystemPrompt, kMobileBlock, kPinBlock } from "./systemPrompt";

const pin = (id: string, type: string, content: string, createdAt: number, source: Pin["_source"], more: Partial<Pin> = {}): Pin => ({
  id,
  type,
  content,
  description: "",
  tag: "",
  createdAt,
  _source: source,
  state: "kept",
  proposedDelete: false,
  storagePath: "",
  ...more,
});
const proposed = { state: "proposed" } as const;
const deleteAsked = { proposedDelete: true } as const;

/** Writes as short texts: "delete id" or "update id {fields}". */
const show = (writes: PinWrite[]): string[] =>
  writes.map((w) => (w.op === "delete" ? `delete ${w.pin.id}` : `update ${w.pin.id} ${JSON.stringify(w.fields)}`));

describe("reading a pin document", () => {
  const cases: { name: string; data: Record<string, unknown>; state: PinState; proposedDelete: boolean }[] = [
    { name: "a pin written before proposals existed is the user's, kept", data: { type: "NOTE", content: "n" }, state: "kept", proposedDelete: false },
    { name: "kept", data: { state: "kept" }, state: "kept", proposedDelete: false },
    { name: "proposed", data: { state: "proposed" }, state: "proposed", proposedDelete: false },
    { name: "an unknown state stays out of prompts", data: { state: "KEPT" }, state: "proposed", proposedDelete: false },
    { name: "a state of the wrong type stays out of prompts", data: { state: true }, state: "proposed", proposedDelete: false },
    { name: "a null state stays out of prompts", data: { state: null }, state: "proposed", proposedDelete: false },
    { name: "a proposed deletion", data: { proposedDelete: true }, state: "kept", proposedDelete: true },
    { name: "a deletion flag that is no boolean is none", data: { proposedDelete: "true" }, state: "kept", proposedDelete: false },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const p = pinFromDocument("id", c.data, "shared");
      assert.deepEqual([p.state, p.proposedDelete], [c.state, c.proposedDelete]);
    });
  }

  test("fields of the wrong type read as empty; a timestamp reads as milliseconds", () => {
    const p = pinFromDocument("x", { type: 3, content: ["c"], description: null, createdAt: { toMillis: () => 42 }, storagePath: 7 }, "legacy");
    assert.deepEqual(
      { ...p },
      { id: "x", type: "", content: "", description: "", tag: "", createdAt: 42, _source: "legacy", state: "kept", proposedDelete: false, storagePath: "" },
    );
  });
});

describe("the current pins in the system prompt", () => {
  const legacy = pinFromDocument("old", { type: "NOTE", content: "written before proposals", createdAt: 1 }, "legacy");
  const cases: { name: string; pins: Pin[]; present: string[]; absent: string[] }[] = [
    {
      name: "a proposed pin is absent, a kept one present",
      pins: [pin("a", "NOTE", "proposed note", 1, "shared", proposed), pin("b", "LINK", "https://kept.dev", 2, "shared")],
      present: ["- [LINK] https://kept.dev"],
      absent: ["proposed note"],
    },
    { name: "a pin without the state field is kept", pins: [legacy], present: ["- [NOTE] written before proposals"], absent: [] },
    {
      name: "a pin whose deletion is only proposed is still present, marked as waiting",
      pins: [pin("c", "FILE", "/src/app.ts", 1, "shared", { ...deleteAsked, description: "entry" })],
      present: ["- [FILE] /src/app.ts — entry (deletion proposed, waiting for the user)"],
      absent: [],
    },
    {
      name: "only proposals: no current pins block at all",
      pins: [pin("d", "CRED", "sk-planted", 1, "shared", proposed)],
      present: [],
      absent: ["Current pins for this project:", "sk-planted"],
    },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const text = assembleSystemPrompt({ pins: c.pins, mobile: false, userPrompt: "" });
      for (const line of c.present) assert.ok(text.includes(line), `has ${line}`);
      for (const part of c.absent) assert.ok(!text.includes(part), `lacks ${part}`);
    });
  }

  test("proposals take none of the 50 places: the 50 newest kept pins are listed", () => {
    const kept = Array.from({ length: 52 }, (_, i) => pin(`k${i}`, "NOTE", `n${i}`, i, "shared"));
    const newer = Array.from({ length: 5 }, (_, i) => pin(`p${i}`, "NOTE", `p${i}`, 100 + i, "shared", proposed));
    const text = assembleSystemPrompt({ pins: [...kept, ...newer], mobile: false, userPrompt: "" });
    assert.ok(!text.includes("- [NOTE] n1\n") && text.includes("- [NOTE] n2\n") && text.includes("- [NOTE] n51\n"));
    assert.ok(!text.includes("[NOTE] p0"));
  });

  test("blocks in order, pins limited to the 50 newest, mobile block only for phones", () => {
    const pins = Array.from({ length: 53 }, (_, i) => pin(`k${i}`, "NOTE", `n${i}`, i, "shared", { description: i === 52 ? "last" : "" }));
    const text = assembleSystemPrompt({ pins, mobile: true, userPrompt: "Answer in Korean." });
    assert.ok(text.startsWith(kPinBlock));
    assert.ok(!text.includes("- [NOTE] n2\n"), "the 3 oldest are left out");
    assert.ok(text.includes("- [NOTE] n3\n"));
    assert.ok(text.includes("- [NOTE] n52 — last"));
    assert.ok(text.indexOf("Current pins for this project:") < text.indexOf(kMobileBlock));
    assert.ok(text.endsWith(`${kMobileBlock}\nAnswer in Korean.`));
    const desktop = assembleSystemPrompt({ pins: [], mobile: false, userPrompt: "" });
    assert.ok(!desktop.includes("Current pins") && !desktop.includes(kMobileBlock));
  });
});

describe("merging the two collections", () => {
  test("a pin in both collections shows once, from the shared one, and the list is ordered by time", () => {
    const shared = [pin("s1", "NOTE", "n", 30, "shared"), pin("s2", "LINK", "l", 10, "shared")];
    const legacy = [pin("l1", "NOTE", "n", 5, "legacy"), pin("l2", "FILE", "f", 0, "legacy"), pin("l3", "CRED", "c", 10, "legacy")];
    assert.deepEqual(
      mergePins(shared, legacy).map((p) => p.id),
      ["l2", "s2", "l3", "s1"],
    );
  });

  test("a proposal never hides the kept copy of the same pin", () => {
    const shared = [pin("s1", "NOTE", "n", 30, "shared", proposed)];
    const legacy = [pin("l1", "NOTE", "n", 5, "legacy")];
    const merged = mergePins(shared, legacy);
    assert.deepEqual(merged.map((p) => [p.id, p.state]), [["l1", "kept"]]);
  });
});

describe("the user's choice on a waiting pin", () => {
  const version = pin("v-new", "VERSION", "1.1", 9, "shared", proposed);
  const list = [
    pin("v-old", "VERSION", "1.0", 1, "shared"),
    pin("v-legacy", "VERSION", "0.9", 0, "legacy"),
    pin("note", "NOTE", "n", 2, "shared", proposed),
    pin("file", "FILE", "/f", 3, "shared", deleteAsked),
    pin("link", "LINK", "https://l", 4, "shared"),
    pin("b-old", "BUILD", "https://old", 5, "shared", { description: "debug", storagePath: "builds/u/p/debug-5.apk" }),
    pin("b-release", "BUILD", "https://rel", 6, "shared", { description: "release", storagePath: "builds/u/p/release-6.apk" }),
    pin("b-new", "BUILD", "https://new", 7, "shared", { description: "debug", storagePath: "builds/u/p/debug-7.apk", ...proposed }),
    version,
  ];
  const byId = (id: string): Pin => list.find((p) => p.id === id) as Pin;
  const cases: { name: string; id: string; choice: PinChoice; want: string[] }[] = [
    { name: "Keep makes a proposal kept", id: "note", choice: "keep", want: ['update note {"state":"kept","proposedDelete":false}'] },
    { name: "Discard deletes a proposal", id: "note", choice: "remove", want: ["delete note"] },
    { name: "Keep withdraws a proposed deletion", id: "file", choice: "keep", want: ['update file {"proposedDelete":false}'] },
    { name: "Delete confirms a proposed deletion", id: "file", choice: "remove", want: ["delete file"] },
    {
      name: "keeping a proposed VERSION replaces every other VERSION pin",
      id: "v-new",
      choice: "keep",
      want: ["delete v-old", "delete v-legacy", 'update v-new {"state":"kept","proposedDelete":false}'],
    },
    { name: "discarding a proposed VERSION leaves the kept one", id: "v-new", choice: "remove", want: ["delete v-new"] },
    { name: "Keep on a kept pin writes nothing", id: "link", choice: "keep", want: [] },
    {
      name: "keeping a proposed BUILD replaces the kept build of its kind only",
      id: "b-new",
      choice: "keep",
      want: ["delete b-old", 'update b-new {"state":"kept","proposedDelete":false}'],
    },
    { name: "discarding a proposed BUILD leaves the kept one", id: "b-new", choice: "remove", want: ["delete b-new"] },
  ];
  for (const c of cases) {
    test(c.name, () => assert.deepEqual(show(choiceWrites(byId(c.id), c.choice, list)), c.want));
  }

  test("the objects of deleted BUILD pins go with them, only from the user's own folder", () => {
    const build = (id: string, storagePath: string): Pin => pin(id, "BUILD", "https://x", 0, "shared", { storagePath });
    const writes: PinWrite[] = [
      { op: "delete", pin: build("own", "builds/u/p/debug-5.apk") },
      { op: "delete", pin: build("other user", "builds/v/p/debug-5.apk") },
      { op: "delete", pin: build("climbs out", "builds/u/../v/p/debug-5.apk") },
      { op: "delete", pin: build("the folder itself", "builds/u/") },
      { op: "delete", pin: build("none", "") },
      { op: "update", pin: build("kept", "builds/u/p/debug-7.apk"), fields: { state: "kept" } },
      { op: "delete", pin: pin("note", "NOTE", "builds/u/p/x.apk", 0, "shared", { storagePath: "builds/u/p/x.apk" }) },
    ];
    assert.deepEqual(objectsFreedBy(writes, "builds/u/"), ["builds/u/p/debug-5.apk"]);
  });
});

describe("delete markers of an answer", () => {
  const list = [
    pin("k1", "NOTE", "same", 1, "shared"),
    pin("k2", "NOTE", "same", 2, "legacy"),
    pin("p1", "NOTE", "proposal", 3, "shared", proposed),
    pin("m1", "NOTE", "marked", 4, "shared", deleteAsked),
    pin("l1", "LINK", "same", 5, "shared"),
  ];
  const cases: { name: string; target: { type: string } | { content: string }; want: string[] }[] = [
    {
      name: "delete-all only marks kept pins, withdraws proposals, leaves other types",
      target: { type: "NOTE" },
      want: ['update k1 {"proposedDelete":true}', 'update k2 {"proposedDelete":true}', "delete p1"],
    },
    { name: "delete-one marks the first kept pin with that content", target: { content: "same" }, want: ['update k1 {"proposedDelete":true}'] },
    { name: "delete-one of a proposal withdraws it", target: { content: "proposal" }, want: ["delete p1"] },
    { name: "a deletion already waiting is not asked again", target: { content: "marked" }, want: [] },
    { name: "no such pin: nothing", target: { content: "missing" }, want: [] },
    { name: "a type without pins: nothing", target: { type: "CRED" }, want: [] },
  ];
  for (const c of cases) {
    test(c.name, () => assert.deepEqual(show(deletionWrites(list, c.target)), c.want));
  }
});

describe("a VERSION marker", () => {
  const v = (id: string, content: string, state: PinState) => ({ id, content, state });
  const cases: {
    name: string;
    stored: ReturnType<typeof v>[];
    content: string;
    want: { remove: string[]; add: boolean };
  }[] = [
    { name: "the first version is proposed", stored: [], content: "1.0", want: { remove: [], add: true } },
    {
      name: "a new version never overwrites the kept one: it is proposed beside it",
      stored: [v("k", "1.0", "kept")],
      content: "1.1",
      want: { remove: [], add: true },
    },
    {
      // A Keep clicked on the 1.1 the user saw must not keep a 1.2 written into it meanwhile.
      name: "a later version replaces the waiting proposals, never rewrites one",
      stored: [v("k", "1.0", "kept"), v("p", "1.1", "proposed"), v("q", "1.05", "proposed")],
      content: "1.2",
      want: { remove: ["p", "q"], add: true },
    },
    {
      name: "the proposed version again keeps that proposal; other proposals go",
      stored: [v("p", "1.1", "proposed"), v("q", "1.2", "proposed")],
      content: "1.2",
      want: { remove: ["p"], add: false },
    },
    { name: "the proposed version again: nothing", stored: [v("k", "1.0", "kept"), v("p", "1.1", "proposed")], content: "1.1", want: { remove: [], add: false } },
    {
      name: "naming the kept version withdraws proposals of others",
      stored: [v("k", "1.0", "kept"), v("p", "1.1", "proposed")],
      content: "1.0",
      want: { remove: ["p"], add: false },
    },
    {
      name: "surplus kept versions are left for the user's Keep to replace",
      stored: [v("k", "1.0", "kept"), v("k2", "0.9", "kept")],
      content: "1.0",
      want: { remove: [], add: false },
    },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const plan = planVersionSave(c.stored, c.content);
      assert.deepEqual({ remove: plan.remove.map((p) => p.id), add: plan.add }, c.want);
    });
  }
});

test("groups in sheet order; a pin without type is a note; unknown types are left out", () => {
  const groups = groupPins([pin("a", "", "x", 0, "shared"), pin("b", "VERSION", "1", 0, "shared"), pin("c", "WEIRD", "w", 0, "shared"), pin("d", "NOTE", "y", 0, "shared")]);
  assert.deepEqual(
    groups.map((g) => [g.type, g.pins.map((p) => p.id)]),
    [
      ["VERSION", ["b"]],
      ["NOTE", ["a", "d"]],
    ],
  );
});
