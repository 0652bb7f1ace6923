import assert from "node:assert/strict";
import { test } from "node:test";
import { addToolStep, kMaxDiffLines, kMaxToolSteps, questionsField, readAnswerQuestions, readToolSteps, toolStepOf } from "./answerDetails";
import { readQuestions } from "./questions";

test("a tool use becomes a step with its detail, and an edit carries its changed lines", () => {
  const rows: [Record<string, unknown>, { tool: string; detail: string; diff: number }][] = [
    [{ tool: "Bash", command: "npm test" }, { tool: "Bash", detail: "npm test", diff: 0 }],
    [{ tool: "Edit", file_path: "src/a.ts", old_string: "a\nb", new_string: "c" }, { tool: "Edit", detail: "src/a.ts", diff: 3 }],
    [{ tool: "Edit", file_path: "x", old_string: "", new_string: "" }, { tool: "Edit", detail: "x", diff: 0 }],
    [{ tool: "Write", file_path: "x", content: "long" }, { tool: "Write", detail: "x", diff: 0 }],
    [{ tool: 7 }, { tool: "unknown", detail: "", diff: 0 }],
  ];
  for (const [event, want] of rows) {
    const step = toolStepOf(event);
    assert.deepEqual({ tool: step.tool, detail: step.detail, diff: step.diff.length }, want, JSON.stringify(event));
  }
  const huge = toolStepOf({ tool: "Edit", file_path: "f", old_string: "x\n".repeat(500), new_string: "y".repeat(5000) });
  assert.equal(huge.diff.length, kMaxDiffLines);
  assert.ok(huge.diff.every((l) => l.text.length <= 301));
});

test("a long run keeps its first and newest steps within the bound", () => {
  let steps = readToolSteps([]);
  for (let i = 0; i < 100; i++) steps = addToolStep(steps, { tool: `t${i}`, detail: "", diff: [] });
  assert.equal(steps.length, kMaxToolSteps);
  assert.equal(steps[0]?.tool, "t0");
  assert.equal(steps.at(-1)?.tool, "t99");
});

test("the phone reads steps and questions field by field", () => {
  assert.deepEqual(readToolSteps([null, { tool: "Edit", detail: 3, diff: [{ kind: "old", text: "a" }, { kind: "mid", text: "b" }, "c"] }, { detail: "no tool" }]), [
    { tool: "Edit", detail: "", diff: [{ kind: "old", text: "a" }] },
  ]);
  assert.deepEqual(readToolSteps("steps"), []);
  const asked = readQuestions({ questions: [{ question: "Which?", options: [{ label: "A", description: "first" }, "B", { label: "" }] }] }) ?? [];
  const back = readAnswerQuestions(questionsField(asked));
  assert.deepEqual(back.map((q) => [q.text, q.options.map((o) => o.label)]), [["Which?", ["A", "B"]]]);
  assert.deepEqual(readAnswerQuestions({ not: "a list" }), []);
  assert.deepEqual(readAnswerQuestions([{ question: "", options: [] }]), [], "an empty question is no card");
});
