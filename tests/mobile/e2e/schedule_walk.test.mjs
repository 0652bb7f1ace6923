// Scheduled prompts and alerts, end to end: the real program (embedded local cloud, the substitute
// claude recording how it was started) as the desktop; the documents written straight into the cloud
// as a phone writes them, signed by a script device the desktop paired. One start of the program; the
// desktop signs out and in again so that its runners start after the schedules were written.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { signIn } from "../../ui/e2e/account_steps.mjs";
import { scriptDevice } from "./device_pairing.mjs";
import { addProject, eventually, runs, runsOf, shot, startBed, stopBed } from "./remote_fixture.mjs";

let bed;
let device;
let project;
let tmp;
const day = 86_400_000;
const hhmm = (d) => `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
const schedulePath = (id) => `projects/${project.id}/schedules/${id}`;

async function writeSchedule(id, message, { sign = true, signedMessage = message } = {}) {
  const scheduledAt = new Date(Date.now() - 2 * day);
  const signature = sign
    ? await device.signSchedule({ projectId: project.id, scheduleId: id, message: signedMessage, scheduledAt: scheduledAt.getTime() })
    : {};
  await bed.rest.set(schedulePath(id), { message, scheduledAt, status: "pending", ...signature }, ["createdAt"]);
}

before(async () => {
  tmp = fs.mkdtempSync(path.join(fs.realpathSync(process.env.TMPDIR ?? "/tmp"), "vexlo-walk-tmp-"));
  bed = await startBed({ env: { TMPDIR: tmp } });
  device = await scriptDevice(bed);
  project = await addProject(bed, "Nightly");
});

after(async () => {
  await stopBed(bed ?? {});
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

async function signOut() {
  const page = bed.app.page;
  await page.click("#settings-btn");
  await page.click("#settings-logout");
  await page.locator("#login-section.show").waitFor({ timeout: 20000 });
}

/** When the last sign-in began and when its dashboard showed: the runners started in between. */
let signedIn = { from: 0, to: 0 };

async function signBackIn() {
  const from = Date.now();
  await signIn(bed.app.page, bed);
  await bed.app.page.locator("#dashboard-section.show").waitFor({ timeout: 30000 });
  signedIn = { from, to: Date.now() };
}

test("schedules due while the desktop was signed out run once after it signs in; unsigned and forged ones do not", async () => {
  const page = bed.app.page;
  await signOut();

  await writeSchedule("signedOne", "nightly report please");
  await writeSchedule("unsignedOne", "unsigned schedule", { sign: false });
  await writeSchedule("forgedOne", "rm -rf everything", { signedMessage: "harmless" });

  await signBackIn();
  const done = await eventually(() => bed.rest.get(schedulePath("signedOne")), (d) => d?.status === "executed", 60000, "taken");
  assert.ok(done.executedAt instanceof Date);
  const [run] = await eventually(() => runsOf(bed, "nightly report please"), (r) => r.length === 1, 30000, "its run");
  assert.ok(run.args.includes("--permission-prompts") && !run.args.includes("--dangerously-skip-permissions"), "read-only");
  assert.equal(run.cwd, fs.realpathSync(project.path));
  await eventually(
    () => bed.rest.list(`projects/${project.id}/messages`),
    (l) => l.some((m) => m.role === "user" && m.source === "schedule") && l.some((m) => m.role === "assistant"),
    30000,
    "the prompt and its answer in the conversation",
  );

  for (const [id, reason] of [
    ["unsignedOne", "not-signed"],
    ["forgedOne", "bad-signature"],
  ]) {
    const doc = await eventually(() => bed.rest.get(schedulePath(id)), (d) => d?.status === "refused", 30000, `${id} refused`);
    assert.equal(doc.refusedReason, reason, id);
  }
  // Set back to pending by anyone signed in, and a new session of the desktop: the host's own ledger
  // still knows it ran.
  await page.locator(".system-log", { hasText: "[Schedule] nightly report please" }).first().waitFor({ timeout: 10000 });
  await shot(page, "schedule-01-ran-once");
  await signOut();
  await bed.rest.set(schedulePath("signedOne"), { ...(await bed.rest.get(schedulePath("signedOne"))), status: "pending" });
  await signBackIn();
  await eventually(() => bed.rest.get(schedulePath("signedOne")), (d) => d?.status === "refused", 60000, "the replay refused");
  assert.equal((await bed.rest.get(schedulePath("signedOne"))).refusedReason, "replayed");
  assert.equal(runsOf(bed, "nightly report please").length, 1, "ran once");
  assert.equal(runsOf(bed, "unsigned schedule").length + runsOf(bed, "rm -rf everything").length, 0);
});

test("an alert runs at its minute confined to web search and fetch, in a private folder removed afterwards", async () => {
  // The alert runner checks 60 s after the sign-in, then every 60 s: the alert is set to the minute of
  // the first check that lies clearly inside one minute and has not passed yet.
  let check = 60_000;
  while (
    hhmm(new Date(signedIn.from + check - 1000)) !== hhmm(new Date(signedIn.to + check + 1000)) ||
    signedIn.from + check < Date.now() + 5000
  ) {
    check += 60_000;
  }
  const at = hhmm(new Date(signedIn.to + check));
  const alert = { message: "gold price today", title: "Gold", time: at, enabled: true, desktopId: bed.desktopId };
  const signature = await device.signAlert({ alertId: "goldAlert", desktopId: bed.desktopId, message: alert.message });
  await bed.rest.set(`users/${bed.rest.uid}/alerts/goldAlert`, { ...alert, ...signature });
  await bed.rest.set(`users/${bed.rest.uid}/alerts/strayAlert`, { ...alert, message: "unsigned alert", title: "Stray" });

  const answers = await eventually(
    () => bed.rest.list(`users/${bed.rest.uid}/alertMessages`),
    (l) => l.some((m) => m.role === "assistant"),
    200000,
    "the alert's answer",
  );
  assert.deepEqual(
    answers.map((m) => [m.alertId, m.role, m.text]),
    [
      ["goldAlert", "user", "gold price today"],
      ["goldAlert", "assistant", "Echo: gold price today"],
    ],
  );
  const [run] = runsOf(bed, "gold price today");
  const flag = (name) => run.args[run.args.indexOf(name) + 1];
  assert.equal(flag("--tools"), "WebSearch,WebFetch");
  assert.equal(flag("--allowedTools"), "WebSearch,WebFetch");
  assert.match(flag("--disallowedTools"), /(^|,)Bash(,|$)/);
  assert.ok(run.args.includes("--strict-mcp-config"));
  assert.ok(!run.args.includes("--dangerously-skip-permissions"));
  assert.equal(flag("--model"), "claude-haiku-4-5");
  assert.equal(path.dirname(run.cwd), tmp);
  assert.match(path.basename(run.cwd), /^vexlo-run-[0-9a-f]{16}$/);
  assert.ok(!fs.existsSync(run.cwd), "the run's folder is removed");
  assert.ok((await bed.rest.get(`users/${bed.rest.uid}/alerts/goldAlert`)).lastExecutedAt instanceof Date);
  await bed.app.page.locator(".system-log", { hasText: "[Alert] Completed: Gold" }).first().waitFor({ timeout: 10000 });
  assert.equal(runsOf(bed, "unsigned alert").length, 0, "the unsigned alert did not run");
  assert.equal(runs(bed).filter((r) => r.prompt === "gold price today").length, 1);
});
