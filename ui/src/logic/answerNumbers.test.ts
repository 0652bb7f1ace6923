import assert from "node:assert/strict";
import { test } from "node:test";
import { substituteAnswerNumbers } from "./answerNumbers";

const options = ["React", "Vue", "Svelte", "Yes", "No"];

test("answer numbers become option labels", () => {
  const cases: [string, readonly string[] | null, string, boolean][] = [
    ["2번", options, "Vue", true],
    ["1번 and 4 번", options, "React and Yes", true],
    ["numbers run across questions: 5번", options, "numbers run across questions: No", true],
    ["out of range 6번 and 0번 stay", options, "out of range 6번 and 0번 stay", false],
    ["a plain 2 is not an answer", options, "a plain 2 is not an answer", false],
    ["2번", null, "2번", false],
    ["2번", [], "2번", false],
  ];
  for (const [text, opts, want, replaced] of cases) {
    assert.deepEqual(substituteAnswerNumbers(text, opts), { text: want, replaced }, text);
  }
});
