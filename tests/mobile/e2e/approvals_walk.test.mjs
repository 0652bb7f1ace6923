// Runs that ask before a tool acts, end to end: the real program (headless, embedded local cloud) as the
// desktop, the substitute claude asking through the program's own MCP helper, and the phone client in
// Chromium, paired so that its answers are signed. A phone allows, the desktop denies, nobody answers
// (the test build's short time limit), and neither another account nor the owner's account without a
// paired device's signature gets a tool run. One program start serves every check.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { pairPhone } from "./device_pairing.mjs";
import { addProject, eventually, listening, openPhone, phoneOpen, phoneSend, restUser, runsOf, shot, startBed, stopBed } from "./remote_fixture.mjs";
import { init } from "./scenarios.mjs";

// Long enough for a phone to answer under load, short enough to wait for.
const kTimeLimitMs = 20000;
const ask = (command) => [
  init,
  { askPermission: { tool_name: "Bash", input: { command, description: "Clean the build" }, tool_use_id: "toolu_ask" } },
  { stdout: { type: "result", subtype: "success", is_error: false, num_turns: 2, result: "{{tool_result}}", session_id: "{{session_id}}" } },
];
const scenarios = { clean: ask("rm -rf build"), push: ask("git push --force"), wipe: ask("rm -rf ~") };

let bed;
let phone;
let alpha;
let phoneKeyId;

const requests = () => bed.rest.list(`projects/${alpha.id}/permissionRequests`, "createdAt");
const answerOf = async (prompt) => {
  const list = await eventually(
    () => bed.rest.list(`projects/${alpha.id}/messages`),
    (l) => l.some((m) => m.role === "assistant" && m.time > sentAt.get(prompt)),
    kTimeLimitMs + 20000,
    `the answer to "${prompt}"`,
  );
  return list.filter((m) => m.role === "assistant" && m.time > sentAt.get(prompt)).at(-1).text;
};
const sentAt = new Map();
async function send(prompt) {
  sentAt.set(prompt, new Date());
  await phoneSend(phone, prompt);
}
/** The request document of the run just started, once the desktop wrote it. */
const pendingRequest = async () => (await eventually(requests, (l) => l.length === 1 && l[0].status === "pending", 30000, "the request document"))[0];
const desktopCard = () => bed.app.page.locator(`#conv-${alpha.id} .approval-card`).last();

before(async () => {
  bed = await startBed({ scenarios, env: { VEXLO_TEST_APPROVAL_TIME_LIMIT_MS: String(kTimeLimitMs) } });
  alpha = await addProject(bed, "Alpha");
  await listening(bed, alpha);
  phone = await openPhone(bed);
  const paired = await pairPhone(bed, phone, "Pixel 9");
  phoneKeyId = paired.find((d) => d.name === "Pixel 9").keyId;
  await phoneOpen(phone, alpha);
  await bed.app.page.locator(`.tab[data-id="${alpha.id}"]`).click();
});

after(async () => {
  if (phone) assert.deepEqual(phone.problems, [], "the phone page logged no errors");
  await stopBed(bed ?? {});
});

test("a run asks for Bash; the phone shows it and allows it; the tool runs and the answer arrives", async () => {
  await send("clean up");
  const card = phone.page.locator("#approvals .approval").last();
  await card.locator(".approval-title", { hasText: "Claude asks to use Bash" }).waitFor({ timeout: 30000 });
  assert.equal(await card.locator(".approval-summary").textContent(), "rm -rf build");
  const [run] = runsOf(bed, "clean up");
  assert.ok(run.args.includes("--permission-prompt-tool") && !run.args.includes("--dangerously-skip-permissions"));
  await shot(phone.page, "phone-approvals-01-request");
  await card.locator(".approval-allow").click();
  assert.match(await answerOf("clean up"), /^allowed: ran Bash \{"command":"rm -rf build"/);
  await desktopCard().locator(".approval-outcome.allowed", { hasText: /^Allowed by Pixel 9 at / }).waitFor();
  await eventually(requests, (l) => l.length === 0, 10000, "the run's requests deleted when it ended");
});

test("a second run denied at the desktop: Claude is told, and the answer says so", async () => {
  await send("push it");
  await desktopCard().locator(".approval-summary", { hasText: "git push --force" }).waitFor({ timeout: 30000 });
  await pendingRequest();
  await desktopCard().locator(".approval-deny").click();
  assert.match(await answerOf("push it"), /^denied: The user denied this tool use/);
  await desktopCard().locator(".approval-outcome.denied", { hasText: /^Denied by / }).waitFor();
  assert.equal(runsOf(bed, "push it").length, 1);
});

test("no answer from anyone who may give one: another account, an unsigned and a forged allow are not answers; denied at the time limit", async () => {
  await send("wipe home");
  const doc = await pendingRequest();
  const path = `projects/${alpha.id}/permissionRequests/${doc.id}`;
  const stranger = await restUser(bed.origin, `stranger.${Date.now()}@example.com`, "str4nger-pass", { create: true });
  await assert.rejects(stranger.get(path), "another account cannot read the request");
  await assert.rejects(stranger.list(`projects/${alpha.id}/permissionRequests`, "createdAt"), "nor list them");
  await assert.rejects(
    stranger.merge(path, { status: "allowed", allowToolForRun: true, answeredBy: { uid: stranger.uid, deviceName: "Intruder" } }, ["answeredAt"]),
    "nor answer one",
  );

  // The owner's own account, but no paired device's signature over this answer.
  const owner = { uid: bed.rest.uid, deviceName: "Script" };
  const forged = [
    ["unsigned", owner],
    ["forged", { ...owner, deviceId: phoneKeyId, signedAt: Date.now(), signature: Buffer.alloc(64, 7).toString("base64url") }],
  ];
  for (const [i, [kind, answeredBy]] of forged.entries()) {
    await eventually(() => bed.rest.get(path), (d) => d?.status === "pending", 10000, `pending before the ${kind} answer`);
    await bed.rest.merge(path, { status: "allowed", allowToolForRun: true, answeredBy }, ["answeredAt"]);
    await eventually(
      () => bed.app.page.locator(`#conv-${alpha.id} .system-log`, { hasText: "An approval from Script was ignored" }).count(),
      (n) => n === i + 1,
      15000,
      `the ${kind} answer ignored`,
    );
  }
  await eventually(() => bed.rest.get(path), (d) => d?.status === "pending", 10000, "the request waits again");
  await shot(bed.app.page, "desktop-approvals-ignored");

  assert.equal(await answerOf("wipe home"), "denied: No answer within 10 minutes");
  await desktopCard().locator(".approval-outcome.denied", { hasText: "Denied: no answer within 10 minutes" }).waitFor();
  assert.equal(runsOf(bed, "wipe home").length, 1);
});
