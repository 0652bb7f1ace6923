import assert from "node:assert/strict";
import { test } from "node:test";
import { normalizeTodos, showsHighPriority, todoIcon, todoProgress, todoStatusClass } from "./todos";

test("progress counts completed items over all items", () => {
  const list = normalizeTodos([
    { content: "a", status: "completed", priority: "high" },
    { content: "b", status: "in_progress" },
    { content: "c" },
    { content: "d", status: "pending", priority: "high" },
  ]);
  assert.equal(todoProgress(list), "1/4");
  assert.deepEqual(list.map((i) => todoIcon(i.status)), ["✓", "●", "○", "○"]);
  assert.deepEqual(list.map(showsHighPriority), [false, false, false, true]);
  assert.equal(list[2]?.status, "pending");
});

test("malformed lists and items from the run are tolerated", () => {
  assert.deepEqual(normalizeTodos(undefined), []);
  assert.deepEqual(normalizeTodos("x"), []);
  const items = normalizeTodos([null, 5, { content: 7, status: "weird status!" }]);
  assert.equal(items.length, 1);
  assert.equal(items[0]?.content, "");
  assert.equal(todoIcon(items[0]?.status ?? ""), "○");
  assert.equal(todoStatusClass("weird status!"), "pending");
  assert.equal(todoStatusClass("in_progress"), "in_progress");
});

test("a status the views do not know reads as pending, on the page and the phone alike", () => {
  const rows: [unknown, string][] = [
    ["completed", "completed"],
    ["in_progress", "in_progress"],
    ["weird", "pending"],
    ["", "pending"],
    [3, "pending"],
    ["COMPLETED", "pending"],
  ];
  for (const [status, want] of rows) assert.equal(normalizeTodos([{ content: "x", status }])[0]?.status, want, String(status));
});
