import assert from "node:assert/strict";
import { test } from "node:test";
import { parseModeChoices, runPermissionMode, type RunModeInput } from "./permissionMode";

test("which mode a run gets", () => {
  const base: RunModeInput = { source: "mobile", projectMode: undefined, remoteDefault: "ask", desktopAutoApprove: false };
  const cases: [string, Partial<RunModeInput>, string][] = [
    ["a phone prompt takes the remote default", {}, "ask"],
    ["a remote default of approve-all is kept", { remoteDefault: "approve_all" }, "approve_all"],
    ["an unknown source counts as a phone", { source: "team_command" }, "ask"],
    ["the project's mode beats the remote default", { projectMode: "read_only", remoteDefault: "approve_all" }, "read_only"],
    ["the desktop switch does not reach phone prompts", { desktopAutoApprove: true }, "ask"],
    ["a desktop prompt asks where its writer sits", { source: "desktop", remoteDefault: "approve_all" }, "ask"],
    ["a desktop prompt with auto-approve on approves all", { source: "desktop", desktopAutoApprove: true }, "approve_all"],
    ["a read-only project stays read-only at the desktop", { source: "desktop", desktopAutoApprove: true, projectMode: "read_only" }, "read_only"],
    ["a schedule is read-only by default", { source: "schedule", projectMode: "approve_all", remoteDefault: "approve_all" }, "read_only"],
    ["an alert is read-only by default", { source: "alert" }, "read_only"],
    ["a schedule's own choice holds", { source: "schedule", scheduleMode: "ask" }, "ask"],
  ];
  for (const [name, change, want] of cases) {
    assert.equal(runPermissionMode({ ...base, ...change }), want, name);
  }
});

test("stored mode choices: only known modes are taken", () => {
  const cases: [string, string | null, unknown][] = [
    ["nothing stored: ask by default", null, { remoteDefault: "ask", projects: {} }],
    ["not JSON", "{", { remoteDefault: "ask", projects: {} }],
    ["an array", "[1]", { remoteDefault: "ask", projects: {} }],
    [
      "known modes kept, unknown ones dropped",
      JSON.stringify({ remoteDefault: "read_only", projects: { a: "approve_all", b: "yes", c: true } }),
      { remoteDefault: "read_only", projects: { a: "approve_all" } },
    ],
    ["an unknown default is the default", JSON.stringify({ remoteDefault: "approve-all" }), { remoteDefault: "ask", projects: {} }],
  ];
  for (const [name, stored, want] of cases) {
    assert.deepEqual(parseModeChoices(stored), want, name);
  }
});
