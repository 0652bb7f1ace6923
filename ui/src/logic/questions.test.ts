import assert from "node:assert/strict";
import { test } from "node:test";
import { optionLabels, readQuestions } from "./questions";

test("option numbers run on across the questions of one card", () => {
  const questions = readQuestions({
    questions: [
      { question: "Which database?", options: [{ label: "Postgres", description: "relational" }, { label: "SQLite" }, { label: "Redis" }] },
      { question: "Deploy now?", options: [{ label: "Yes" }, { label: "No" }] },
    ],
  });
  assert.ok(questions);
  assert.deepEqual(questions.flatMap((q) => q.options.map((o) => o.number)), [1, 2, 3, 4, 5]);
  assert.deepEqual(optionLabels(questions), ["Postgres", "SQLite", "Redis", "Yes", "No"]);
  assert.equal(questions[0]?.options[0]?.description, "relational");
});

test("input without a questions list is no question card; odd entries are read defensively", () => {
  assert.equal(readQuestions(undefined), null);
  assert.equal(readQuestions({ question: "x" }), null);
  assert.equal(readQuestions({ questions: "x" }), null);
  const questions = readQuestions({ questions: [null, { question: 5, options: ["plain", { label: 3 }] }] });
  assert.deepEqual(questions?.map((q) => q.text), ["", ""]);
  assert.deepEqual(questions && optionLabels(questions), ["plain", ""]);
});
