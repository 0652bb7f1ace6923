// The page in Chromium against a real local cloud, with a fake host whose substitute for Claude Code
// streams run events: phone messages become runs and answer documents once, queued prompts run in
// order, stops from the phone and the desktop leave no answer, echoes and history are not run, and
// directives become pins, stripped answers and sent files.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { checkScreen } from "./a11y.mjs";
import { eventually, kProjectId, loadTable, screenshot } from "./harness.mjs";
import { projectDoc, startPipelineSession } from "./pipeline_session.mjs";
import { importPageModule } from "../../support/page_module.mjs";

let session;
let page;
let phone;
let cloud;
let consoleLines = [];

const { folderKey } = await importPageModule("logic/folderKey.ts");

const list = (...args) => session.list(...args);
const messages = (projectId) => session.messages(projectId);
const runs = () => session.runs();
const runPrompts = async (projectId) => (await runs()).filter((r) => r.projectId === projectId).map((r) => r.prompt);

/** `eventually`, with what was awaited and the page's last console lines when it is not reached. */
async function until(read, accept, what, timeoutMs = 15000) {
  try {
    return await eventually(read, accept, timeoutMs);
  } catch (err) {
    throw new Error(`${what}: ${err.message}\n${consoleLines.slice(-30).join("\n")}`);
  }
}

let sent = 0;
/** A phone writes a user message, with its time set by the server. */
async function phoneSays(projectId, text, extra = {}) {
  const id = `phone-${++sent}`;
  const r = await phone.set(`projects/${projectId}/messages/${id}`, { role: "user", type: "text", text, ...extra }, ["time"]);
  assert.ok(r.ok, JSON.stringify(r.body));
  return id;
}

/** An error document of a run in this session, not the start-up's report of the seeded cut-off run. */
const isRunError = (m) => m.role === "error" && m.id !== "cutoff_stale-status";
const answers = async (projectId) => (await messages(projectId)).filter((m) => m.role === "assistant");
const waitForAnswers = (projectId, n) => until(() => answers(projectId), (a) => a.length >= n, `${n} answers in ${projectId}`);

/**
 * Before checking that something did not happen: one more phone prompt, answered. A project's runs go
 * one at a time in the order the listener saw them, so everything seen before it has been handled.
 */
async function settled(projectId) {
  const before = (await answers(projectId)).length;
  await phoneSays(projectId, "barrier");
  await waitForAnswers(projectId, before + 1);
}

before(async () => {
  session = await startPipelineSession({
    projectCount: 3,
    claudeMdSwitch: true,
    seed: async (p) => {
      // Written while the desktop was away: shown when it starts, never run.
      assert.ok((await p.set("projects/alpha", projectDoc(p, "Alpha", "/w/alpha", { claudemdSetupDone: true, processing: true }), ["createdAt"])).ok);
      await p.set("projects/alpha/messages/before", { role: "user", type: "text", text: "written while away" }, ["time"]);
      await p.set("projects/alpha/messages/stale-status", { role: "status", type: "text", text: "Claude is thinking..." }, ["time"]);
      assert.ok((await p.set("projects/beta", projectDoc(p, "Beta", "/w/beta"), ["createdAt"])).ok);
      // Fields of the wrong type from another client: a folder that is no text gets a tab but no
      // listener, and settings of the wrong type never reach the run's command line.
      assert.ok((await p.set("projects/gamma", projectDoc(p, "Gamma", 42), ["createdAt"])).ok);
      assert.ok((await p.set("users/{uid}/settings/desktop", { claude: { maxTurns: "10", model: 7, systemPrompt: ["x"] } })).ok);
    },
  });
  ({ page, phone, cloud, consoleLines } = session);
});

after(async () => {
  await session?.close();
});

test("start-up: history is shown, not run, and noted; leftovers of a run are cleared and reported; the CLAUDE.md set-up asks, then runs once", async () => {
  // The set-up runs Claude Code in the folder with every tool approved: the desktop asks first.
  const ask = page.locator("#dialog-overlay.open", { hasText: "Run the one-time CLAUDE.md set-up in \"Beta\" (/w/beta)?" });
  await ask.waitFor();
  assert.deepEqual((await runs()).filter((r) => r.projectId === "beta"), [], "nothing ran before the answer");
  await ask.locator("#dialog-actions .settings-btn-primary").click();
  await page.locator('.tab[data-id="alpha"]').click();
  await page.locator("#conv-alpha .msg-user", { hasText: "written while away" }).waitFor();
  await until(() => phone.read("projects/alpha"), (p) => p.processing === false, "processing cleared");
  const startup = await until(() => messages("alpha"), (m) => !m.some((x) => x.role === "status"), "stale status removed");
  // The cut-off run is reported in its place, and the message nobody answered gets its note.
  const errors = startup.filter((m) => m.role === "error");
  assert.deepEqual(errors.map((m) => m.id), ["cutoff_stale-status"]);
  assert.match(errors[0].text, /cut off when the desktop stopped/);
  const notes = await until(() => messages("alpha"), (m) => m.some((x) => x.notRunFor === "before"), "a not-run note");
  assert.deepEqual(notes.filter((m) => m.role === "system").map((m) => [m.id, m.notRunFor]), [["notrun_before", "before"]]);
  await page.locator("#conv-alpha .msg-system", { hasText: "Not run:" }).waitFor();
  await waitForAnswers("beta", 1);
  const beta = await phone.read("projects/beta");
  assert.equal(beta.claudemdSetupDone, true);
  const setup = (await runs()).filter((r) => r.projectId === "beta");
  assert.equal(setup.length, 1);
  assert.match(setup[0].prompt, /CLAUDE\.md \(vexlo rules\)/);
  assert.equal(setup[0].permissionMode, "ask", "the set-up runs as a phone prompt");
  assert.deepEqual(await runPrompts("alpha"), [], "nothing present before start-up ran");
  assert.equal(setup[0].maxTurns, undefined, 'a turn limit stored as "10" is no limit');
  assert.equal(setup[0].model, undefined, "a model that is no text is the default");
  assert.ok(!consoleLines.some((l) => l.includes("[listenToProject] gamma")), "a folder that is no text has no message listener");
  assert.ok(!consoleLines.some((l) => l.startsWith("pageerror")));
});

test("a phone message runs once; its answer replaces the status; the session is saved and resumed", async () => {
  await phoneSays("alpha", "hello there");
  const [answer] = await waitForAnswers("alpha", 1);
  assert.equal(answer.text, "Echo: hello there");
  assert.equal(answer.model, "");
  const project1 = await until(() => phone.read("projects/alpha"), (p) => p.processing === false && !!p.sessionId, "session saved");
  assert.ok(!(await messages("alpha")).some((m) => m.role === "status"), "no status document after the run");
  const [first] = (await runs()).filter((r) => r.projectId === "alpha");
  assert.equal(first.workDir, "/w/alpha");
  assert.equal(first.permissionMode, "ask");
  assert.match(first.systemPrompt, /You are receiving commands from a mobile device/);
  assert.equal(first.sessionId, undefined);

  await phoneSays("alpha", "and again");
  await waitForAnswers("alpha", 2);
  const second = (await runs()).filter((r) => r.projectId === "alpha")[1];
  assert.equal(second.sessionId, project1.sessionId, "the next run resumes the saved session");
  assert.deepEqual(await runPrompts("alpha"), ["hello there", "and again"]);
  await page.locator("#conv-alpha .msg-assistant", { hasText: "Echo: and again" }).waitFor();
});

test("prompts queued while a run goes on run in order after it; a stop from the phone leaves no answer", async () => {
  const before = (await answers("alpha")).length;
  await phoneSays("alpha", "slow job");
  await until(() => messages("alpha"), (m) => m.some((x) => x.role === "status"), "status document while running");
  await phoneSays("alpha", "queued one");
  await phoneSays("alpha", "queued two");
  await until(() => phone.read("projects/alpha"), (p) => p.processing === true, "processing while running");
  // At a glance: the tab turns, the status line names the step and the time, the waiting prompts their place.
  await page.locator('.tab.running[data-id="alpha"]').waitFor();
  await page.locator("#activity-bar.running #activity-state", { hasText: "Running" }).waitFor();
  await page.locator("#activity-bar .activity-elapsed", { hasText: /^\d+:\d\d$/ }).waitFor();
  await page.locator("#conv-alpha .queue-label", { hasText: "Queued · #2" }).waitFor();
  assert.deepEqual(await page.locator("#conv-alpha .queue-label").allTextContents(), ["Queued · #1", "Queued · #2"]);
  assert.equal(await page.locator("#conv-alpha .system-log", { hasText: "queued" }).count(), 0, "no bookkeeping line for the queue");
  await checkScreen(page, "pipeline-01-running");
  const ko = await loadTable("ko");
  await page.click("#settings-btn");
  await page.selectOption("#settings-language", "ko");
  await page.click("#settings-close");
  await page.locator("#activity-state", { hasText: ko.run_status_running }).waitFor();
  await checkScreen(page, "pipeline-01-running-ko");
  await page.click("#settings-btn");
  await page.selectOption("#settings-language", "");
  await page.click("#settings-close");
  const status = (await messages("alpha")).find((m) => m.role === "status");
  await until(
    async () => (await messages("alpha")).find((m) => m.role === "status")?.steps ?? [],
    // The tool use takes its step from the text written before it, without heading, bold and code marks.
    (steps) => steps.length === 1 && steps[0].text === "Working on it" && steps[0].done === false,
    `steps mirrored (${JSON.stringify(status)})`,
  );
  assert.ok((await phone.merge("projects/alpha", { stopRequested: true })).ok);
  await waitForAnswers("alpha", before + 2);
  const project1 = await until(() => phone.read("projects/alpha"), (p) => p.processing === false && p.stopRequested === false, "idle after stop");
  assert.ok(project1);
  const all = await messages("alpha");
  assert.deepEqual(
    all.filter((m) => m.role === "assistant").slice(-2).map((m) => m.text),
    ["Echo: queued one", "Echo: queued two"],
  );
  assert.ok(!all.some((m) => isRunError(m) || m.role === "status"), "a stopped run writes no error and leaves no status");
  assert.deepEqual((await runPrompts("alpha")).slice(-3), ["slow job", "queued one", "queued two"]);
  await page.locator("#conv-alpha .system-log", { hasText: "Task stopped by user" }).waitFor();
});

test("two projects run side by side; a stop from the desktop ends a run whose Claude exits with 143", async () => {
  await page.evaluate(() => {
    window.__pipelineStopOutcome = { error: "Claude exited with code 143: " };
  });
  const before = (await answers("alpha")).length;
  await phoneSays("alpha", "slow second");
  await until(() => phone.read("projects/alpha"), (p) => p.processing === true, "alpha running");
  await phoneSays("beta", "beta meanwhile");
  await waitForAnswers("beta", 2);
  assert.equal((await phone.read("projects/alpha")).processing, true, "alpha still runs while beta answered");

  await page.locator('.tab[data-id="alpha"]').click();
  await page.locator("#send-btn.stop-mode").waitFor();
  await page.click("#send-btn");
  await page.locator("#dialog-overlay.open").waitFor();
  await page.locator("#dialog-actions .settings-btn-primary").click();
  await until(() => phone.read("projects/alpha"), (p) => p.processing === false, "alpha stopped");
  await page.locator("#send-btn:not(.stop-mode)").waitFor();
  await page.locator("#activity-bar.stopped #activity-state", { hasText: "Stopped" }).waitFor();
  assert.equal(await page.locator('.tab.running[data-id="alpha"]').count(), 0);
  await screenshot(page, "pipeline-02-stopped");
  const all = await messages("alpha");
  assert.equal(all.filter((m) => m.role === "assistant").length, before);
  assert.ok(!all.some((m) => isRunError(m) || m.role === "status"));

  // The same stop in Korean, at the default size and 800 px wide, while "Stopped" still shows.
  const ko = await loadTable("ko");
  await page.click("#settings-btn");
  await page.selectOption("#settings-language", "ko");
  await page.click("#settings-close");
  await phoneSays("alpha", "slow third");
  await page.locator("#send-btn.stop-mode").waitFor();
  await page.click("#send-btn");
  await page.locator("#dialog-overlay.open #dialog-actions .settings-btn-primary", { hasText: ko.action_stop_task }).click();
  await page.locator("#activity-bar.stopped #activity-state", { hasText: ko.run_status_stopped }).waitFor();
  await checkScreen(page, "pipeline-02-stopped-ko");
  await page.click("#settings-btn");
  await page.selectOption("#settings-language", "");
  await page.click("#settings-close");
  await until(() => phone.read("projects/alpha"), (p) => p.processing === false, "alpha stopped again");
});

test("a desktop send runs once: its echo in the listener is not run again", async () => {
  await page.locator('.tab[data-id="alpha"]').click();
  const before = (await answers("alpha")).length;
  await page.fill("#prompt-input", "typed on the desktop");
  await page.press("#prompt-input", "Enter");
  await waitForAnswers("alpha", before + 1);
  const doc = (await messages("alpha")).find((m) => m.text === "typed on the desktop");
  assert.equal(doc.source, "desktop");
  await settled("alpha");
  assert.equal((await runPrompts("alpha")).filter((p) => p === "typed on the desktop").length, 1);
  const run = (await runs()).find((r) => r.prompt === "typed on the desktop");
  assert.equal(run.permissionMode, "ask", "a desktop prompt asks in the conversation unless auto-approve is on");
  assert.doesNotMatch(run.systemPrompt, /You are receiving commands from a mobile device/);
});

test("pin markers streamed in pieces become one pin each, and leave the stored answer", async () => {
  const before = (await answers("alpha")).length;
  await phoneSays("alpha", "pin things");
  const answer = (await waitForAnswers("alpha", before + 1)).at(-1);
  assert.equal(answer.text, "Saved.  and");
  const pins = await until(
    () => list(`users/${phone.uid}/folderPins/${folderKey("/w/alpha")}`, "pins", "createdAt"),
    (p) => p.length === 2,
    "two pins",
  );
  assert.deepEqual(
    pins.map((p) => [p.type, p.content, p.description, p.tag ?? null]).sort(),
    [
      ["LINK", "https://github.com/o/r", "repo", "github"],
      ["NOTE", "remember this", "why", null],
    ],
  );
  await page.locator("#main-pins-badge:not(.hidden)", { hasText: "2" }).waitFor();
  await page.click("#main-pins-sheet .pins-sheet-header");
  await page.locator("#main-pins-sheet .pin-item", { hasText: "remember this" }).waitFor();
  await screenshot(page, "pipeline-02-pins");
  // The same pin in a later run is found and not added again.
  await phoneSays("alpha", "pin again");
  await waitForAnswers("alpha", before + 2);
  await settled("alpha");
  assert.equal((await list(`users/${phone.uid}/folderPins/${folderKey("/w/alpha")}`, "pins")).length, 2);
});

test("SENDFILE uploads into sendfileData; a protected path is refused and the answer goes without a file", async () => {
  const before = (await answers("alpha")).length;
  await phoneSays("alpha", "sendfile /w/alpha/out/report.txt");
  const withFile = (await waitForAnswers("alpha", before + 1)).at(-1);
  assert.equal(withFile.text, "Sending.");
  assert.equal(withFile.sendfileData?.name, "report.txt");
  assert.equal(withFile.sendfileData?.size, 5);
  assert.match(withFile.sendfileData?.storagePath ?? "", new RegExp(`^sendfiles/${phone.uid}/alpha/\\d+_report\\.txt$`));
  assert.equal(withFile.sendfileData?.downloaded, false);
  const body = await (await fetch(withFile.sendfileData.downloadURL)).text();
  assert.equal(body, "hello");

  await phoneSays("alpha", "sendfile /home/test/.ssh/id_ed25519");
  const without = (await waitForAnswers("alpha", before + 2)).at(-1);
  assert.equal(without.sendfileData, undefined);
  const reads = await page.evaluate(() => window.__pipelineFileCalls.read_file_bytes);
  assert.ok(!reads.some((p) => p.includes(".ssh")), "the protected file was never read");
  await page.locator("#conv-alpha .system-log", { hasText: "SENDFILE upload failed" }).waitFor();
});

test("a phone attachment reaches Claude as a local path; bad field types are skipped, not run", async () => {
  const objectPath = `uploads/${phone.uid}/photo.png`;
  const up = await fetch(`${cloud.origin}/v0/b/${kProjectId}.appspot.com/o?name=${encodeURIComponent(objectPath)}`, {
    method: "POST",
    headers: { "content-type": "image/png", authorization: `Firebase ${phone.idToken}` },
    body: Buffer.from([1, 2, 3, 4]),
  });
  assert.ok(up.ok, `upload: HTTP ${up.status}`);
  const before = (await answers("alpha")).length;
  await phoneSays("alpha", { bad: true }, { type: "text" });
  await phoneSays("alpha", "what is this", { type: "image", imageName: "photo.png", storagePath: objectPath });
  await waitForAnswers("alpha", before + 1);
  const prompts = await runPrompts("alpha");
  assert.match(prompts.at(-1), /^사용자가 파일을 첨부했습니다: \/tmp\/vexlo-walk\/vexlo-img-\d+\.png\nwhat is this$/);
  const written = await page.evaluate(() => window.__pipelineFileCalls.write_temp_file);
  assert.equal(written.at(-1).size, 4);
  assert.ok(!prompts.some((p) => typeof p !== "string"));
  await page.locator("#conv-alpha .msg-user", { hasText: "[📎 photo.png] what is this" }).waitFor();
  assert.ok(!consoleLines.some((l) => l.startsWith("pageerror")), consoleLines.filter((l) => l.startsWith("pageerror")).join("\n"));
  await screenshot(page, "pipeline-03-end");
});

test("with the onboarding's CLAUDE.md switch off, a new project is neither asked about nor written to", async () => {
  await page.evaluate(() => localStorage.removeItem("vexlo_claudemd_pending"));
  assert.ok((await phone.set("projects/delta", projectDoc(phone, "Delta", "/w/delta"), ["createdAt"])).ok);
  // The set-up is decided as the project enters, in the same step that notes it is watched.
  await page.locator("#conv-delta .activity-log .system-log", { hasText: "Watching: Delta" }).waitFor({ state: "attached" });
  assert.equal(await page.locator("#dialog-overlay.open").count(), 0, "nothing asked");
  assert.equal((await phone.read("projects/delta")).claudemdSetupDone, undefined, "nothing marked");
  assert.deepEqual((await runs()).filter((r) => r.projectId === "delta"), [], "nothing ran");
});
