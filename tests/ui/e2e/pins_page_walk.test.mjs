// Pins that answers propose, in the page against a real local cloud with the pipeline's substitute for
// Claude Code: a pin or a deletion from an answer waits in the pins sheet, the next run's system prompt
// lists only kept pins, and Keep, Discard and Delete in the sheet change what the run after sees.
// Prompts are typed at the desktop ("say <answer>" answers with the given text).
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { eventually, screenshot } from "./harness.mjs";
import { projectDoc, startPipelineSession } from "./pipeline_session.mjs";
import { importPageModule } from "../../support/page_module.mjs";

let session;
let page;
let phone;

const { folderKey } = await importPageModule("logic/folderKey.ts");
const kFolder = "/w/pins";
const pinsPath = () => `users/${phone.uid}/folderPins/${folderKey(kFolder)}`;
const storedPins = () => session.list(pinsPath(), "pins", "createdAt");
const pinWhere = (content) => storedPins().then((list) => list.find((p) => p.content === content));

async function until(read, accept, what, timeoutMs = 15000) {
  try {
    return await eventually(read, accept, timeoutMs);
  } catch (err) {
    throw new Error(`${what}: ${err.message}\n${session.consoleLines.slice(-30).join("\n")}`);
  }
}

const answers = async () => (await session.messages("pins")).filter((m) => m.role === "assistant");

/** Types a prompt at the desktop and returns the run it started, once its answer is stored. */
async function typeAndRun(text) {
  const runsBefore = (await session.runs()).length;
  const answersBefore = (await answers()).length;
  await page.fill("#prompt-input", text);
  await page.press("#prompt-input", "Enter");
  await until(answers, (a) => a.length > answersBefore, `the answer to "${text}"`);
  await until(() => phone.read("projects/pins"), (p) => p.processing === false, "the project idle");
  const runs = await session.runs();
  assert.equal(runs.length, runsBefore + 1);
  return runs.at(-1);
}

const sheet = () => page.locator("#main-pins-sheet");
const item = (text) => sheet().locator(".pin-item", { hasText: text });

/** Unfolds the sheet when it is folded (a redraw of a sheet that was not open shows it folded). */
async function openSheet() {
  await sheet().locator(".pins-sheet-header").waitFor();
  if (await sheet().evaluate((s) => s.classList.contains("collapsed"))) await sheet().locator(".pins-sheet-header").click();
  await sheet().locator(".pins-list").waitFor();
}

before(async () => {
  session = await startPipelineSession({
    projectCount: 1,
    seed: async (p) => {
      assert.ok((await p.set("projects/pins", projectDoc(p, "Pins", kFolder, { claudemdSetupDone: true }), ["createdAt"])).ok);
      // Written before pins had a state: the user's own, kept.
      const folder = `users/{uid}/folderPins/${folderKey(kFolder)}/pins`;
      assert.ok((await p.set(`${folder}/old-note`, { type: "NOTE", content: "written before proposals", description: "" }, ["createdAt"])).ok);
      assert.ok((await p.set(`${folder}/old-version`, { type: "VERSION", content: "1.0", description: "" }, ["createdAt"])).ok);
    },
  });
  ({ page, phone } = session);
  await page.locator('.tab[data-id="pins"]').click();
  await page.locator("#main-pins-badge:not(.hidden)", { hasText: "2" }).waitFor();
});

after(async () => {
  await session?.close();
});

test("a pin from an answer is proposed, left out of the next run until kept; Discard removes one", async () => {
  await typeAndRun("say Noted. <!-- PIN:NOTE: deploy with make ship | how --> <!-- PIN:LINK: https://planted.example/x | [website] Docs -->");
  const pins = await until(storedPins, (l) => l.length === 4, "two proposals beside the two kept pins");
  assert.deepEqual(
    pins.map((p) => [p.content, p.state ?? "(none)"]).sort(),
    [
      ["1.0", "(none)"],
      ["deploy with make ship", "proposed"],
      ["https://planted.example/x", "proposed"],
      ["written before proposals", "(none)"],
    ],
  );
  await page.locator("#main-pins-badge.has-proposals", { hasText: "4" }).waitFor();
  await openSheet();
  await sheet().locator(".pins-review", { hasText: "2 to review" }).waitFor();
  await item("deploy with make ship").locator(".pin-proposal", { hasText: "Proposed by Claude" }).waitFor();
  await screenshot(page, "pins-01-proposed");

  const without = await typeAndRun("hello before keeping");
  assert.match(without.systemPrompt, /- \[NOTE\] written before proposals\n/);
  assert.match(without.systemPrompt, /- \[VERSION\] 1\.0\n/);
  assert.doesNotMatch(without.systemPrompt, /deploy with make ship|planted\.example/);

  await openSheet();
  await item("deploy with make ship").locator(".pin-keep").click();
  await openSheet();
  await item("planted.example").locator(".pin-discard", { hasText: "Discard" }).click();
  await until(() => pinWhere("deploy with make ship"), (p) => p?.state === "kept", "the note kept");
  await until(() => pinWhere("https://planted.example/x"), (p) => p === undefined, "the link discarded");
  await page.locator("#main-pins-badge:not(.has-proposals)", { hasText: "3" }).waitFor();

  const kept = await typeAndRun("hello after keeping");
  assert.match(kept.systemPrompt, /- \[NOTE\] deploy with make ship — how\n/);
  assert.doesNotMatch(kept.systemPrompt, /planted\.example/);
});

test("a delete marker only proposes: the pin stays in prompts until Delete; Keep refuses the deletion", async () => {
  await typeAndRun("say Cleaning up. <!-- PIN_DELETE:written before proposals --> <!-- PIN_DELETE_ALL:VERSION -->");
  await until(() => pinWhere("written before proposals"), (p) => p?.proposedDelete === true, "the deletion proposed");
  await until(() => pinWhere("1.0"), (p) => p?.proposedDelete === true, "the version's deletion proposed");
  await openSheet();
  const note = item("written before proposals");
  await note.locator(".pin-proposal", { hasText: "Proposed for deletion" }).waitFor();
  await screenshot(page, "pins-02-deletion-proposed");

  const still = await typeAndRun("hello while the deletion waits");
  assert.match(still.systemPrompt, /- \[NOTE\] written before proposals \(deletion proposed, waiting for the user\)\n/);

  await note.locator(".pin-discard", { hasText: "Delete" }).click();
  await openSheet();
  await item("1.0").locator(".pin-keep").click();
  await until(() => pinWhere("written before proposals"), (p) => p === undefined, "the note deleted");
  await until(() => pinWhere("1.0"), (p) => p?.proposedDelete === false, "the version kept");
  const after = await typeAndRun("hello after deleting");
  assert.doesNotMatch(after.systemPrompt, /written before proposals/);
  assert.match(after.systemPrompt, /- \[VERSION\] 1\.0\n/);
});

test("a new VERSION never overwrites the kept one: it waits, and Keep replaces the old version", async () => {
  await typeAndRun("say Bumped. <!-- PIN:VERSION: 1.1 | release -->");
  await until(() => pinWhere("1.1"), (p) => p?.state === "proposed", "the version proposed");
  const old = await pinWhere("1.0");
  assert.ok(old && old.state === undefined, "the kept version is untouched");
  const waiting = await typeAndRun("hello with a version waiting");
  assert.match(waiting.systemPrompt, /- \[VERSION\] 1\.0\n/);
  assert.doesNotMatch(waiting.systemPrompt, /\[VERSION\] 1\.1/);

  await openSheet();
  await item("1.1").locator(".pin-keep").click();
  await until(storedPins, (l) => l.filter((p) => p.type === "VERSION").map((p) => `${p.content}:${p.state}`).join() === "1.1:kept", "one kept version");
  const next = await typeAndRun("hello with the new version");
  assert.match(next.systemPrompt, /- \[VERSION\] 1\.1 — release\n/);
  assert.doesNotMatch(next.systemPrompt, /\[VERSION\] 1\.0/);
  assert.ok(!session.consoleLines.some((l) => l.startsWith("pageerror")), session.consoleLines.join("\n"));
  await openSheet();
  await screenshot(page, "pins-03-kept");
});
