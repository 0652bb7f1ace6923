// Nothing lost, nothing twice: the real program (headless, the substitute claude) against a vexlo-cloud
// of its own (--cloud http://127.0.0.1:PORT), which the walk stops and starts again on the same port and data.
// A phone's prompt either runs exactly once or gets one note that says it did not:
// - the cloud gone for 30 s while the desktop is idle: messages written right after its return, before
//   the desktop notices, run once, in order;
// - the desktop's own road to the cloud cut for 30 s (a relay it talks through) while a phone writes:
//   those messages run once, in order, and nothing from before runs again;
// - the desktop killed mid-run: one error document for the cut-off prompt, however often it starts again;
// - the desktop off while messages arrive: shown, not run, one "not run" note each, never a second;
// - a burst over three projects: each message runs once, in order per project, the projects side by side.
// Phone messages are written by another client (REST), the way a phone adds them.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { freePort, launchApp } from "../../support/app_launcher.mjs";
import { startCloudProcess } from "../../support/cloud_process.mjs";
import { signIn } from "../../ui/e2e/account_steps.mjs";
import { scriptDevice } from "./device_pairing.mjs";
import { addProject, eventually, kProjectId, listening, restUser, runsOf, shot, startBed, stopBed } from "./remote_fixture.mjs";
import { init, result, say } from "./scenarios.mjs";

const cloudBinary = process.env.VEXLO_CLOUD_BIN;
const kOutageMs = Number(process.env.OUTAGE_MS ?? 30_000);

const scenarios = {
  // Short runs, so that a burst finishes soon and runs of different projects still overlap.
  brisk: [init, say("On it: {{prompt}}"), result("Done: {{prompt}}", 300)],
  // Stays until the process dies.
  hang: [init, say("Starting {{prompt}}"), { waitForSignal: true }],
};

let cloud;
let cloudPort;
/** The desktop's road to the cloud; cutting it is the desktop's network going away while phones go on. */
let link;
let cloudData;
let bed;

/** vexlo-cloud on the walk's port and data folder; resolves once it answers. */
async function startCloud() {
  return startCloudProcess(cloudBinary, cloudPort, ["--data", cloudData, "--project", kProjectId, "--auto-verify", "--allow-origin", "app://ui"]);
}

async function stopCloud() {
  if (!cloud || cloud.exitCode !== null) return;
  const exited = new Promise((r) => cloud.once("exit", r));
  cloud.kill("SIGTERM");
  await exited;
}

/**
 * An HTTP relay from `port` to the cloud (the cloud checks the Host it is addressed by, so the relay
 * names the cloud's own), which can be cut (every connection dropped, none taken) and mended.
 */
async function startLink() {
  const port = await freePort();
  const sockets = new Set();
  let server = null;
  const listen = () =>
    new Promise((resolve) => {
      server = http.createServer((req, res) => {
        const upstream = http.request(
          { host: "127.0.0.1", port: cloudPort, method: req.method, path: req.url, headers: { ...req.headers, host: `127.0.0.1:${cloudPort}` } },
          (answer) => {
            res.writeHead(answer.statusCode, answer.headers);
            answer.pipe(res);
          },
        );
        upstream.on("error", () => res.destroy());
        // A dropped desktop connection ends its request to the cloud too.
        res.on("close", () => upstream.destroy());
        req.pipe(upstream);
      });
      server.on("connection", (s) => {
        sockets.add(s);
        s.on("close", () => sockets.delete(s));
      });
      server.listen(port, "127.0.0.1", resolve);
    });
  await listen();
  return {
    port,
    async cut() {
      const closed = new Promise((r) => server.close(r));
      for (const s of sockets) s.destroy();
      await closed;
    },
    mend: listen,
    close() {
      server?.close();
      for (const s of sockets) s.destroy();
    },
  };
}

/** The program uses the walk's cloud through the link, which the walk can cut. */
const cloudArgs = () => ["--cloud", `http://127.0.0.1:${link.port}`];

const appEnv = () => ({
  LANG: "en_US.UTF-8",
  LANGUAGE: "en",
  FAKE_CLAUDE_SCENARIO_DIR: path.join(bed.dirs.root, "scenarios"),
  FAKE_CLAUDE_RECORD: path.join(bed.records, "run-%p.json"),
});

/** Starts the program again on the same HOME; it signs in by itself, or through the login screen. */
async function startDesktop() {
  bed.app = await launchApp({ executable: process.env.VEXLO_APP_BIN, dirs: bed.dirs, args: cloudArgs(), env: appEnv() });
  const page = bed.app.page;
  // A kill can take the page's last local-storage writes with it: the sign-in may be gone (the login
  // screen stays) or the first-run set-up's mark (the set-up screen shows). The login screen may also
  // show for a moment while the stored sign-in is read.
  const screens = () => page.evaluate(() => [...document.querySelectorAll(".screen.show")].map((s) => s.id));
  const deadline = Date.now() + 60000;
  let loginSince = null;
  for (;;) {
    const shown = await screens();
    if (shown.includes("dashboard-section")) break;
    if (shown.includes("onboarding-section")) {
      // Its CLAUDE.md choice changes nothing here: every project of the walk has had its set-up.
      await page.click("#onboarding-next-btn");
    } else if (shown.includes("login-section")) {
      loginSince ??= Date.now();
      if (Date.now() - loginSince > 10000) {
        await signIn(page, bed);
        loginSince = null;
      }
    } else {
      loginSince = null;
    }
    assert.ok(Date.now() < deadline, `the dashboard after a start; screens: ${shown.join(", ")}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

/** The program killed with SIGKILL, its helpers and its Claude Code with it: nothing gets to clean up. */
async function killDesktop() {
  process.kill(-bed.app.proc.pid, "SIGKILL");
  await bed.app.proc.exited;
  await bed.app.stop();
}

/** The phone's key, paired with the desktop by hand (the desktop runs only messages signed by one). */
let device;

/**
 * A phone's message, written by another client, stamped with the cloud's time (the cloud takes no
 * other) and signed by the paired device.
 */
async function phoneMessage(project, id, text) {
  const signature = await device.sign({ projectId: project.id, messageId: id, text });
  await bed.rest.set(`projects/${project.id}/messages/${id}`, { role: "user", type: "text", text, source: "mobile", ...signature }, ["time"]);
}

const messages = (project) => bed.rest.list(`projects/${project.id}/messages`);
const answersTo = (list, id) => list.filter((m) => (m.role === "assistant" || m.role === "error") && m.promptId === id);

/** Waits until each message has its answer; returns the conversation. */
async function answered(project, ids, timeoutMs = 60000) {
  return eventually(() => messages(project), (list) => ids.every((id) => answersTo(list, id).length > 0), timeoutMs, `answers to ${ids.join(", ")}`);
}

/** The user bubbles shown in the desktop's view of a project. */
const shownPrompts = (project) =>
  bed.app.page.evaluate((id) => [...(window.vexloTabState.get(id)?.conversationEl.querySelectorAll(".msg-user") ?? [])].map((e) => e.textContent), project.id);

before(async () => {
  assert.ok(cloudBinary, "VEXLO_CLOUD_BIN names the local cloud executable");
  cloudPort = await freePort();
  cloudData = mkdtempSync(path.join(tmpdir(), "vexlo-outage-cloud-"));
  cloud = await startCloud();
  link = await startLink();
  bed = await startBed({ scenarios, args: cloudArgs() });
  assert.equal(bed.origin, `http://127.0.0.1:${link.port}`, "the program uses the separate cloud");
  // The phone reaches the cloud on its own road.
  bed.origin = `http://127.0.0.1:${cloudPort}`;
  bed.rest = await restUser(bed.origin, bed.email, bed.password);
  device = await scriptDevice(bed, "Outage phone");
});

after(async () => {
  await stopBed(bed ?? {});
  link?.close();
  await stopCloud();
  if (cloudData) rmSync(cloudData, { recursive: true, force: true });
});

test("the cloud gone for 30 s while the desktop is idle: messages written as it returns run once each, in order", async () => {
  const project = await addProject(bed, "Outage");
  await listening(bed, project);
  const page = bed.app.page;
  await page.locator("#firebase-text", { hasText: /^Connected$/ }).waitFor({ timeout: 30000 });

  await stopCloud();
  const stoppedAt = Date.now();
  await page.locator("#firebase-text", { hasText: /^Disconnected$/ }).waitFor({ timeout: 30000 });
  await shot(page, "outage-01-offline");
  await new Promise((r) => setTimeout(r, Math.max(0, kOutageMs - (Date.now() - stoppedAt))));
  cloud = await startCloud();
  // Right after the return, before the desktop notices it (the cloud stamps a message with the time
  // it takes it, so none can carry a time inside the outage).
  const ids = ["cut-1", "cut-2", "cut-3"];
  for (const [i, id] of ids.entries()) await phoneMessage(project, id, `brisk outage ${i + 1}`);
  await page.locator("#firebase-text", { hasText: /^Connected$/ }).waitFor({ timeout: 30000 });
  await answered(project, ids);

  const prompts = ids.map((_, i) => `brisk outage ${i + 1}`);
  assert.deepEqual(prompts.map((p) => runsOf(bed, p).length), [1, 1, 1], "each ran once");
  const starts = prompts.map((p) => runsOf(bed, p)[0].startedMs);
  assert.deepEqual([...starts].sort((a, b) => a - b), starts, "in the order written");
  await shot(page, "outage-02-caught-up");
});

test("the desktop's network gone for 30 s while a phone writes: those messages run once each, in order, nothing earlier again", async () => {
  const project = await addProject(bed, "Network");
  await listening(bed, project);
  const page = bed.app.page;
  await phoneMessage(project, "before", "brisk before the cut");
  await answered(project, ["before"]);
  await page.locator("#firebase-text", { hasText: /^Connected$/ }).waitFor({ timeout: 30000 });

  await link.cut();
  const cutAt = Date.now();
  await page.locator("#firebase-text", { hasText: /^Disconnected$/ }).waitFor({ timeout: 30000 });
  const ids = ["net-1", "net-2", "net-3"];
  for (const [i, id] of ids.entries()) await phoneMessage(project, id, `brisk network ${i + 1}`);
  await new Promise((r) => setTimeout(r, Math.max(0, kOutageMs - (Date.now() - cutAt))));
  await link.mend();
  await page.locator("#firebase-text", { hasText: /^Connected$/ }).waitFor({ timeout: 30000 });
  await answered(project, ids);

  const prompts = ids.map((_, i) => `brisk network ${i + 1}`);
  assert.deepEqual(prompts.map((p) => runsOf(bed, p).length), [1, 1, 1], "each ran once");
  const starts = prompts.map((p) => runsOf(bed, p)[0].startedMs);
  assert.deepEqual([...starts].sort((a, b) => a - b), starts, "in the order written");
  assert.equal(runsOf(bed, "brisk before the cut").length, 1, "the message before the cut did not run again");
  assert.equal((await messages(project)).filter((m) => m.notRunFor).length, 0, "no not-run notes for a network cut");
  await shot(page, "outage-02b-network-back");
});

test("killed mid-run: one error document for the cut-off prompt, however often the desktop starts again", async () => {
  const project = await addProject(bed, "Crash");
  await listening(bed, project);
  await phoneMessage(project, "cut-off", "hang until the crash");
  await eventually(() => Promise.resolve(runsOf(bed, "hang until the crash")), (r) => r.length === 1, 30000, "the run started");
  await eventually(() => messages(project), (list) => list.some((m) => m.role === "status"), 20000, "the status document");
  await killDesktop();

  const cutOffErrors = async () => (await messages(project)).filter((m) => m.role === "error" && m.promptId === "cut-off");
  for (const round of [1, 2]) {
    await startDesktop();
    // Restored into the view: the desktop listens, and what the phone writes from here on is new to it.
    await eventually(() => shownPrompts(project), (texts) => texts.includes("hang until the crash"), 30000, "the conversation restored");
    await eventually(cutOffErrors, (list) => list.length === 1, 30000, `the cut-off error after start ${round}`);
    const list = await eventually(() => messages(project), (l) => !l.some((m) => m.role === "status"), 20000, "the status document gone");
    await eventually(() => bed.rest.get(`projects/${project.id}`), (p) => p?.processing === false, 20000, "processing cleared");
    // A message after the start runs once; by its answer the start-up work is done.
    const next = `after-crash-${round}`;
    await phoneMessage(project, next, `brisk after crash ${round}`);
    const after = await answered(project, [next]);
    assert.equal(runsOf(bed, `brisk after crash ${round}`).length, 1);
    assert.equal((await cutOffErrors()).length, 1, `still one error document after start ${round}`);
    assert.equal(list.filter((m) => m.role === "system" && m.notRunFor === "cut-off").length, 0, "no not-run note for a cut-off run");
    assert.equal(after.filter((m) => m.role === "error").length, 1);
    if (round === 1) await shot(bed.app.page, "outage-03-cut-off-reported");
    await bed.app.stop();
  }
  assert.equal(runsOf(bed, "hang until the crash").length, 1, "the cut-off prompt never ran again");
  const [error] = await cutOffErrors();
  assert.match(error.text, /cut off when the desktop stopped/);
  await startDesktop();
});

test("desktop off while two messages arrive: shown, not run, one note each; a restart writes no more", async () => {
  const project = await addProject(bed, "Offline");
  await listening(bed, project);
  await bed.app.stop();
  await phoneMessage(project, "off-1", "brisk while off one");
  await phoneMessage(project, "off-2", "brisk while off two");

  const notes = async () => (await messages(project)).filter((m) => m.role === "system" && m.notRunFor);
  for (const round of [1, 2]) {
    await startDesktop();
    await eventually(() => shownPrompts(project), (texts) => ["brisk while off one", "brisk while off two"].every((t) => texts.includes(t)), 30000, "both shown");
    await eventually(notes, (list) => list.length === 2, 30000, "one note each");
    const next = `next-${round}`;
    await phoneMessage(project, next, `brisk next ${round}`);
    await answered(project, [next]);
    const list = await notes();
    assert.deepEqual(list.map((n) => n.notRunFor), ["off-1", "off-2"], `one note each, in order (start ${round})`);
    assert.match(list[0].text, /^Not run: .*“brisk while off one”$/);
    assert.equal(runsOf(bed, "brisk while off one").length + runsOf(bed, "brisk while off two").length, 0, "neither ran");
    assert.equal(runsOf(bed, `brisk next ${round}`).length, 1);
    if (round === 1) {
      // Earlier tests' projects may hold the active tab after the restart: show this one before the picture.
      await bed.app.page.locator(`#tab-bar .tab[data-id="${project.id}"] .tab-label`).click();
      await bed.app.page.locator(`#tab-bar .tab.active[data-id="${project.id}"]`).waitFor();
      await bed.app.page.locator(".msg-system", { hasText: "Not run:" }).first().waitFor();
      await shot(bed.app.page, "outage-04-not-run-notes");
      await bed.app.stop();
    }
  }
});

test("a burst of 30 messages over three projects: each runs once, in order per project, projects side by side", async () => {
  const projects = [];
  for (const name of ["Burst A", "Burst B", "Burst C"]) projects.push(await addProject(bed, name));
  for (const p of projects) await listening(bed, p);
  const t0 = Date.now();
  await Promise.all(
    projects.map(async (p, pi) => {
      for (let i = 0; i < 10; i++) await phoneMessage(p, `b${i}`, `brisk ${pi}-${String(i).padStart(2, "0")}`);
    }),
  );
  // How fast the burst went out depends on the machine's load; what follows holds however long it took.
  console.info(`the burst was written in ${Date.now() - t0} ms`);

  const ids = Array.from({ length: 10 }, (_, i) => `b${i}`);
  const spans = [];
  for (const [pi, p] of projects.entries()) {
    const list = await answered(p, ids, 120000);
    const prompts = ids.map((_, i) => `brisk ${pi}-${String(i).padStart(2, "0")}`);
    assert.deepEqual(prompts.map((x) => runsOf(bed, x).length), Array(10).fill(1), `${p.name}: each ran once`);
    const starts = prompts.map((x) => runsOf(bed, x)[0].startedMs);
    assert.deepEqual([...starts].sort((a, b) => a - b), starts, `${p.name}: in order`);
    const ends = ids.map((id) => answersTo(list, id)[0].time.getTime());
    spans.push(starts.map((s, i) => [s, ends[i]]));
  }
  // Side by side: some run of each project overlaps a run of another.
  const overlaps = (a, b) => a.some(([s1, e1]) => b.some(([s2, e2]) => s1 < e2 && s2 < e1));
  assert.ok(overlaps(spans[0], spans[1]) && overlaps(spans[1], spans[2]), "the projects ran side by side");
  await shot(bed.app.page, "outage-05-burst");
});
