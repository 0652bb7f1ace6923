import assert from "node:assert/strict";
import { test } from "node:test";
import { cloneName, settingsListOrder, tabOrder, type ProjectRef } from "./projectOrder";

const p = (id: string, name: string, path: string | null): ProjectRef => ({ id, name, path });

test("tabs: detached first, then attached projects grouped by folder in map order", () => {
  const projects = [p("a", "site", "/w/site/"), p("b", "api", "/w/api"), p("c", "site (1)", "/w/site"), p("d", "x", null), p("e", "api (1)", "/w/api")];
  assert.deepEqual(tabOrder(projects, new Set()), ["a", "c", "b", "e", "d"]);
  assert.deepEqual(tabOrder(projects, new Set(["e", "a"])), ["a", "e", "b", "c", "d"]);
});

test("settings list: clones indented under the original of their folder", () => {
  const projects = [p("c", "site (1)", "/w/site"), p("b", "api", "/w/api"), p("a", "site", "/w/site/"), p("d", "solo (2)", "/w/solo")];
  assert.deepEqual(settingsListOrder(projects), [
    { id: "b", clone: false },
    { id: "a", clone: false },
    { id: "c", clone: true },
    { id: "d", clone: false },
  ]);
});

test("settings list: a folder group made only of numbered names is still listed", () => {
  const projects = [p("a", "x (1)", "/w"), p("b", "x (2)", "/w")];
  assert.deepEqual(settingsListOrder(projects).map((i) => i.id), ["a", "b"]);
});

test("a clone takes one more than the highest number of its base in the same folder", () => {
  const projects = [p("a", "site", "/w/site"), p("b", "site (1)", "/w/site/"), p("c", "site (3)", "/w/site"), p("d", "site (9)", "/w/other")];
  const cases: [string, string | null, string][] = [
    ["site (3)", "/w/site", "site (4)"],
    ["site", "/w/site", "site (4)"],
    ["site", "/w/new", "site (1)"],
    ["site (9)", "/w/other", "site (10)"],
    ["api", "/w/site", "api (1)"],
  ];
  for (const [name, path, expected] of cases) assert.equal(cloneName(name, path, projects), expected, `${name} at ${path}`);
});
