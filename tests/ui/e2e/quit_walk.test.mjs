// The real program quitting by signal with a Claude Code run in progress (the substitute claude, which
// answers SIGTERM with 143 the way Claude Code does): every signal ends it with 0 inside the bound, no
// claude is left behind, the run's status document is gone, and what the page stored a second before
// is there at the next start. Killed without a chance to quit, it leaves its claude running: the next
// start stops that one and says so in the project's log.
import assert from "node:assert/strict";
import fs from "node:fs";
import { spawn } from "node:child_process";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { freePort, launchApp } from "../../support/app_launcher.mjs";
import { signIn } from "./account_steps.mjs";
import {
  addProject,
  eventually,
  kProjectId,
  listening,
  restUser,
  runsOf,
  shot,
  startBed,
  stopBed,
} from "../../mobile/e2e/remote_fixture.mjs";
import { scriptDevice, writePhoneMessage } from "../../mobile/e2e/device_pairing.mjs";
import { scenarios } from "../../mobile/e2e/scenarios.mjs";

const kQuitBoundMs = 10000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Whether `pid` is a live process (a zombie has ended: only its parent's wait is missing). */
function isRunning(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return !/^\S+ \(.*\) [ZX]/s.test(stat);
  } catch {
    return false;
  }
}

let bed;
let project;
let device;

/** The account's REST view of the cloud the program now embeds (its port is new at every start). */
async function connectRest() {
  const match = /Local cloud on 127\.0\.0\.1:(\d+)/.exec(bed.app.output());
  assert.ok(match, bed.app.output());
  bed.origin = `http://127.0.0.1:${match[1]}`;
  bed.rest = await restUser(bed.origin, bed.email, bed.password);
}

/**
 * Reads the embedded cloud's data after the program ended, through the standalone cloud on the same
 * folder: what the quit left in the database, and that the database opens whole.
 */
async function readCloudAfterExit(read) {
  const port = await freePort();
  const dataDir = path.join(bed.dirs.data, "com.vexlo.desktop", "localcloud");
  const cloud = spawn(process.env.VEXLO_CLOUD_BIN, ["--port", String(port), "--data", dataDir, "--project", kProjectId], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  cloud.stdout.on("data", (d) => (log += d));
  cloud.stderr.on("data", (d) => (log += d));
  const exited = new Promise((resolve) => cloud.once("exit", resolve));
  try {
    await Promise.race([
      eventually(() => fetch(`http://127.0.0.1:${port}/`).then(() => true, () => false), Boolean, 15000, "the cloud"),
      exited.then((code) => assert.fail(`the cloud did not open the program's data (${code}): ${log}`)),
    ]);
    return await read(await restUser(`http://127.0.0.1:${port}`, bed.email, bed.password));
  } finally {
    cloud.kill("SIGTERM");
    await exited;
  }
}

/** Starts the program again on the same folders and account, as the user would. */
async function relaunch() {
  bed.app = await launchApp({
    executable: process.env.VEXLO_APP_BIN,
    dirs: bed.dirs,
    env: {
      LANG: "en_US.UTF-8",
      LANGUAGE: "en",
      FAKE_CLAUDE_SCENARIO_DIR: path.join(bed.dirs.root, "scenarios"),
      FAKE_CLAUDE_RECORD: path.join(bed.records, "run-%p.json"),
    },
  });
  const page = bed.app.page;
  const dashboard = page.locator("#dashboard-section.show");
  // The session and the first-run set-up's mark survive a clean quit; after a kill the page's last
  // storage writes may not have reached the disk.
  const restored = await dashboard.waitFor({ timeout: 15000 }).then(
    () => true,
    () => false,
  );
  if (!restored) {
    if (await page.locator("#onboarding-section.show").isVisible()) await page.click("#onboarding-next-btn");
    else await signIn(page, bed);
    await dashboard.waitFor({ timeout: 30000 });
  }
  await connectRest();
}

/** Sends a phone prompt and waits for its claude to run; answers the claude's process id. */
async function startRun(prompt) {
  const id = prompt.replace(/\W+/g, "-");
  await writePhoneMessage(bed, device, project.id, id, prompt);
  const [run] = await eventually(() => runsOf(bed, prompt), (r) => r.length === 1, 30000, `the run of "${prompt}"`);
  await eventually(
    () => bed.rest.list(`projects/${project.id}/messages`),
    (list) => list.some((m) => m.role === "status"),
    20000,
    "the run's status document",
  );
  assert.ok(isRunning(run.pid), "the substitute runs");
  return run.pid;
}

const runNotes = () => {
  const dir = path.join(bed.dirs.data, "com.vexlo.desktop", "runs");
  return fs.existsSync(dir) ? fs.readdirSync(dir) : [];
};

before(async () => {
  bed = await startBed({ scenarios: { hang: scenarios.hang } });
  device = await scriptDevice(bed, "Quit phone");
  project = await addProject(bed, "Quitter");
  await listening(bed, project);
});

after(async () => {
  if (bed) await stopBed(bed);
});

describe("a signal quits in order while a run is in progress", () => {
  for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
    test(`${signal}: exit 0 within the bound, the claude gone, the status written, the page's storage kept`, async () => {
      const pid = await startRun(`hang on ${signal}`);
      assert.deepEqual(runNotes(), [`${pid}.json`], "the run is noted in the data folder");
      const probe = `${signal}-${Date.now()}`;
      await bed.app.page.evaluate((value) => localStorage.setItem("vexlo_quit_probe", value), probe);
      await sleep(1000);

      const sent = Date.now();
      // To the program only, as a session manager would: its claude is not in the signal's way.
      process.kill(bed.app.proc.pid, signal);
      const exit = await Promise.race([bed.app.proc.exited, sleep(kQuitBoundMs + 5000).then(() => "still running")]);
      const tookMs = Date.now() - sent;
      assert.deepEqual(exit, { code: 0, signal: null }, bed.app.output());
      assert.ok(tookMs < kQuitBoundMs, `quit took ${tookMs} ms`);
      assert.match(bed.app.output(), new RegExp(`Quitting \\(${signal}\\): 1 Claude Code run\\(s\\) stopped`));
      assert.equal(isRunning(pid), false, "the substitute ended with the program");
      assert.deepEqual(runNotes(), [], "no note is left for a run that ended");

      await bed.app.stop();
      // What the stop path leaves (the next start would clean up after an interrupted run itself).
      const left = await readCloudAfterExit(async (rest) => ({
        status: (await rest.list(`projects/${project.id}/messages`)).filter((m) => m.role === "status"),
        processing: (await rest.get(`projects/${project.id}`)).processing,
      }));
      assert.deepEqual(left, { status: [], processing: false });

      await relaunch();
      assert.equal(await bed.app.page.evaluate(() => localStorage.getItem("vexlo_quit_probe")), probe);
      await shot(bed.app.page, `quit-${signal}-next-start`);
    });
  }
});

test("killed mid-run, the program leaves its claude; the next start stops it and logs it in the project", async () => {
  const pid = await startRun("hang on kill");
  bed.app.proc.kill("SIGKILL");
  assert.deepEqual(await bed.app.proc.exited, { code: null, signal: "SIGKILL" });
  await sleep(500);
  assert.ok(isRunning(pid), "the orphan outlives the killed program");
  await bed.app.stop();

  await relaunch();
  await eventually(() => isRunning(pid), (running) => !running, 15000, "the orphan stopped");
  assert.match(bed.app.output(), new RegExp(`Stopped Claude Code \\(process ${pid}, project ${project.id}\\)`));
  const line = bed.app.page.locator(`#conv-${project.id} .system-log`, {
    hasText: `A Claude Code run left over from the last session was stopped (process ${pid})`,
  });
  await bed.app.page.click(`#tab-bar .tab[data-id="${project.id}"]`);
  await line.waitFor({ timeout: 20000 });
  assert.equal(await line.count(), 1);
  assert.deepEqual(runNotes(), [], "the orphan's note is dropped");
  await shot(bed.app.page, "quit-orphan-logged");
});
