import assert from "node:assert/strict";
import { test } from "node:test";
import {
  admissionFields,
  answerFields,
  answerFromDocument,
  judgeCloudAnswer,
  trustsAnswer,
  kMaxDetailChars,
  requestFromEvent,
  type Answer,
  type LocalState,
} from "./approvalRules";

test("first answer wins, and only the owner's clients answer", () => {
  const phone: Answer = { behavior: "allow", allowToolForRun: false, by: { uid: "owner", deviceName: "Pixel" } };
  const ownDesktop: Answer = { ...phone, by: { uid: "owner", deviceName: "Desk", desktopId: "d1" } };
  const otherDesktop: Answer = { ...phone, by: { uid: "owner", deviceName: "Laptop", desktopId: "d2" } };
  const stranger: Answer = { ...phone, by: { uid: "mallory", deviceName: "Pixel" } };
  const answered: LocalState = { phase: "answered", answer: phone };
  const cases: [string, LocalState, Answer, string][] = [
    ["a waiting request takes a phone's answer", { phase: "pending" }, phone, "act"],
    ["another desktop of the owner answers like a phone", { phase: "pending" }, otherDesktop, "act"],
    ["an answered request takes no second answer", answered, otherDesktop, "already_answered"],
    ["a request the host closed takes none", { phase: "closed", reason: "timeout" }, phone, "already_answered"],
    ["while the desktop's own answer is on its way, the cloud decides", { phase: "claiming" }, phone, "already_answered"],
    ["the desktop's own answer, seen again, is not acted on twice", { phase: "pending" }, ownDesktop, "own_answer"],
    ["another account's answer is never acted on", { phase: "pending" }, stranger, "not_owner"],
    ["another account's answer loses even to nothing", answered, stranger, "not_owner"],
  ];
  for (const [name, state, answer, want] of cases) {
    assert.equal(judgeCloudAnswer(state, answer, "owner", "d1"), want, name);
  }
});

test("an answer read back from its document", () => {
  const by = { uid: "owner", deviceName: "Pixel" };
  const cases: [string, Record<string, unknown>, Answer | null][] = [
    ["allowed", { status: "allowed", allowToolForRun: false, answeredBy: by }, { behavior: "allow", allowToolForRun: false, by }],
    ["allowed for the run", { status: "allowed", allowToolForRun: true, answeredBy: by }, { behavior: "allow", allowToolForRun: true, by }],
    ["a denial never allows the tool for the run", { status: "denied", allowToolForRun: true, answeredBy: by }, { behavior: "deny", allowToolForRun: false, by }],
    ["allowToolForRun as text is no", { status: "allowed", allowToolForRun: "true", answeredBy: by }, { behavior: "allow", allowToolForRun: false, by }],
    ["still pending", { status: "pending" }, null],
    ["closed by the desktop", { status: "timeout" }, null],
    ["an answer that names nobody", { status: "allowed" }, null],
    ["an answerer without a uid", { status: "allowed", answeredBy: { deviceName: "x" } }, null],
    ["a uid that is no text", { status: "denied", answeredBy: { uid: 7 } }, null],
  ];
  for (const [name, data, want] of cases) {
    assert.deepEqual(answerFromDocument(data), want, name);
  }
  const desk: Answer = { behavior: "deny", allowToolForRun: false, by: { uid: "owner", deviceName: "Desk", desktopId: "d1" } };
  assert.deepEqual(answerFromDocument(answerFields(desk)), desk, "written and read back");
});

test("a phone's allow is acted on only with the host's word that a paired device signed it", () => {
  const signature = { deviceId: "key1", signedAt: 1765951200789, signature: "c2ln" };
  const signedBy = { uid: "owner", deviceName: "Pixel", ...signature };
  const cases: [string, Record<string, unknown>, { act: boolean } | null, Record<string, unknown>, boolean][] = [
    [
      "a signed allow the host admits",
      { status: "allowed", allowToolForRun: true, answeredBy: signedBy },
      { act: true },
      { projectId: "p1", requestId: "r1", status: "allowed", allowToolForRun: true, ...signature },
      true,
    ],
    [
      "an unsigned allow the host refuses",
      { status: "allowed", allowToolForRun: false, answeredBy: { uid: "owner", deviceName: "Pixel" } },
      { act: false },
      { projectId: "p1", requestId: "r1", status: "allowed", allowToolForRun: false },
      false,
    ],
    [
      "a signature with a time that is no whole number is no signature",
      { status: "allowed", answeredBy: { ...signedBy, signedAt: "1765951200789" } },
      { act: false },
      { projectId: "p1", requestId: "r1", status: "allowed", allowToolForRun: false },
      false,
    ],
    ["an allow the host could not check", { status: "allowed", answeredBy: signedBy }, null, { projectId: "p1", requestId: "r1", status: "allowed", allowToolForRun: false, ...signature }, false],
    ["an unsigned deny: what the time limit would give", { status: "denied", answeredBy: { uid: "owner", deviceName: "Pixel" } }, null, { projectId: "p1", requestId: "r1", status: "denied", allowToolForRun: false }, true],
  ];
  for (const [name, data, admission, fields, acts] of cases) {
    const answer = answerFromDocument(data);
    assert.ok(answer, name);
    assert.deepEqual(admissionFields("p1", "r1", answer), fields, name);
    assert.equal(trustsAnswer(answer, admission), acts, name);
  }
  const phone: Answer = { behavior: "allow", allowToolForRun: false, by: { uid: "owner", deviceName: "Pixel" }, signature };
  assert.deepEqual(answerFromDocument(answerFields(phone)), phone, "a signed answer written and read back");
});

test("a request from the run event: summary, detail in short", () => {
  const cases: [string, Record<string, unknown>, unknown][] = [
    [
      "Bash with the host's summary",
      { requestId: "r1", toolName: "Bash", summary: "npm test", input: { command: "npm test", description: "Run tests" } },
      { requestId: "r1", toolName: "Bash", summary: "npm test", detail: "Run tests\nnpm test" },
    ],
    [
      "an edit shows its diff",
      { requestId: "r2", toolName: "Edit", input: { file_path: "/w/a.ts", old_string: "a\nb", new_string: "c" } },
      { requestId: "r2", toolName: "Edit", summary: "/w/a.ts", detail: "- a\n- b\n+ c" },
    ],
    [
      "a write shows its content",
      { requestId: "r3", toolName: "Write", input: { file_path: "/w/n.txt", content: "hello" } },
      { requestId: "r3", toolName: "Write", summary: "/w/n.txt", detail: "hello" },
    ],
    [
      "another tool shows its input",
      { requestId: "r4", toolName: "mcp__x__y", input: { a: 1 } },
      { requestId: "r4", toolName: "mcp__x__y", summary: "", detail: '{\n  "a": 1\n}' },
    ],
    ["no request id", { toolName: "Bash", input: {} }, null],
    ["no tool", { requestId: "r5", input: {} }, null],
  ];
  for (const [name, event, want] of cases) {
    assert.deepEqual(requestFromEvent(event), want, name);
  }
  const long = requestFromEvent({ requestId: "r6", toolName: "Write", input: { file_path: "/f", content: "x".repeat(100_000) } });
  assert.equal(long?.detail.length, kMaxDetailChars, "a long content is cut for the document");
  assert.ok(long?.detail.endsWith("…"));
});
