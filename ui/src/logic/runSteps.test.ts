import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { stepFromText, takeStep, toolDetail } from "./runSteps";

describe("stepFromText", () => {
  const cases: [string, string, string | null][] = [
    ["heading marks, bold and backticks go", "## **Fix** the `parser`\nmore", "Fix the parser"],
    ["the first non-blank line is used", "\n   \n  Checking files  \nnext", "Checking files"],
    ["only blank text gives no step", " \n\t\n", null],
    ["only marks give no step", "### ****", null],
    ["long lines are cut to 100 characters", "x".repeat(150), `${"x".repeat(100)}...`],
    ["100 characters stay whole", "y".repeat(100), "y".repeat(100)],
  ];
  for (const [name, text, want] of cases) test(name, () => assert.equal(stepFromText(text), want));
});

describe("toolDetail", () => {
  const cases: [string, Record<string, unknown>, string][] = [
    ["file path first", { file_path: "/a/b.ts", command: "ls" }, "/a/b.ts"],
    ["then the command", { command: "npm test" }, "npm test"],
    ["then the pattern", { pattern: "*.ts" }, "*.ts"],
    ["nothing gives empty", {}, ""],
    ["a non-text field is skipped", { file_path: 5, command: "ls" }, "ls"],
    ["50 characters show as ... and the last 40", { command: "c".repeat(10) + "d".repeat(40) }, `...${"d".repeat(40)}`],
    ["40 characters stay whole", { command: "e".repeat(40) }, "e".repeat(40)],
  ];
  for (const [name, event, want] of cases) test(name, () => assert.equal(toolDetail(event), want));
});

test("takeStep closes the open step and opens the next one", () => {
  let steps = takeStep([], "Read a");
  steps = takeStep(steps, "Edit b");
  assert.deepEqual(steps, [
    { text: "Read a", done: true },
    { text: "Edit b", done: false },
  ]);
  const closed = takeStep(steps, null);
  assert.deepEqual(closed.map((s) => s.done), [true, true]);
  assert.equal(steps[1]?.done, false, "the earlier list is not changed");
});
