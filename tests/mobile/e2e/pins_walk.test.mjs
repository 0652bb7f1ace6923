// Pins that answers propose, end to end: the real program (headless, embedded local cloud, the
// substitute claude recording its arguments) as the desktop, the phone client in Chromium deciding.
// A pin or a deletion from an answer is only a proposal: the next run's --system-prompt leaves a
// proposed pin out and keeps a pin whose deletion waits, until Keep, Discard or Delete on the phone.
// Prompts are typed at the desktop, which runs them whatever the phone's pairing.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { addProject, eventually, listening, openPhone, runsOf, shot, startBed, stopBed } from "./remote_fixture.mjs";
import { init, result, say, scenarios } from "./scenarios.mjs";
import { importPageModule } from "../../support/page_module.mjs";

const unpinAnswer = "Removed it. <!-- PIN_DELETE:Release builds need the signing key -->";
const walkScenarios = { pin: scenarios.pin, unpin: [init, say(unpinAnswer), result(unpinAnswer)] };

let bed;
let phone;
let alpha;
let asked = 0;

const { folderKey } = await importPageModule("logic/folderKey.ts");
const storedPins = () => bed.rest.list(`users/${bed.rest.uid}/folderPins/${folderKey(alpha.path)}/pins`, "createdAt");
const pinWhere = (content) => storedPins().then((l) => l.find((p) => p.content === content));

const desk = () => bed.app.page;
const deskSheet = () => desk().locator("#main-pins-sheet");

/** Types a prompt at the desktop (made unique) and returns the --system-prompt its run received. */
async function systemPromptOfNextRun(word) {
  const prompt = `${word} ${++asked}`;
  await desk().fill("#prompt-input", prompt);
  await desk().click("#send-btn");
  const [run] = await eventually(() => runsOf(bed, prompt), (r) => r.length === 1, 30000, `the run of "${prompt}"`);
  await eventually(() => bed.rest.get(`projects/${alpha.id}`), (d) => d?.processing === false, 30000, "idle");
  const at = run.args.indexOf("--system-prompt");
  assert.ok(at >= 0, "the run got a system prompt");
  return run.args[at + 1];
}

/** The desktop's sheet has caught up with the cloud: `count` pins, `waiting` of them proposals. */
async function deskShows(count, waiting) {
  const badge = waiting ? "#main-pins-badge.has-proposals" : "#main-pins-badge:not(.has-proposals)";
  await desk().locator(`${badge}:not(.hidden)`, { hasText: String(count) }).waitFor({ timeout: 20000 });
}

const phonePin = (text) => phone.page.locator("#pin-list .pin", { hasText: text });

before(async () => {
  bed = await startBed({ scenarios: walkScenarios });
  alpha = await addProject(bed, "Alpha");
  await listening(bed, alpha);
  await desk().locator(`#tab-bar .tab[data-id="${alpha.id}"] .tab-label`).click();
  await desk().locator(`#tab-bar .tab.active[data-id="${alpha.id}"]`).waitFor();
  phone = await openPhone(bed);
});

after(async () => {
  if (phone) assert.deepEqual(phone.problems, [], "the phone page logged no errors");
  await stopBed(bed ?? {});
});

test("proposed pins stay out of the next run until the phone keeps them; a discarded one never arrives", async () => {
  await systemPromptOfNextRun("pin");
  const pins = await eventually(storedPins, (l) => l.length === 2, 15000, "two proposals");
  assert.deepEqual(pins.map((p) => p.state), ["proposed", "proposed"]);
  await deskShows(2, true);

  const before = await systemPromptOfNextRun("hello");
  assert.doesNotMatch(before, /signing key|github\.com\/acme/);

  await phone.page.locator(`[data-project="${alpha.id}"]`).click();
  await phone.page.locator("#pins-link").click();
  await phonePin("signing key").locator(".pin-keep").waitFor();
  assert.equal(await phone.page.locator("#pin-list .pin.proposed").count(), 2);
  await shot(phone.page, "phone-pins-01-proposed");
  await phonePin("signing key").locator(".pin-keep").click();
  await phonePin("github.com/acme").locator(".pin-drop", { hasText: "Discard" }).click();
  await eventually(() => pinWhere("Release builds need the signing key"), (p) => p?.state === "kept", 15000, "kept");
  await eventually(() => pinWhere("https://github.com/acme/shop"), (p) => p === undefined, 15000, "discarded");
  await phonePin("signing key").locator(".pin-keep").waitFor({ state: "detached" });
  await deskShows(1, false);

  const kept = await systemPromptOfNextRun("hello");
  assert.match(kept, /- \[NOTE\] Release builds need the signing key — keep it safe\n/);
  assert.doesNotMatch(kept, /github\.com\/acme/);
});

test("a deletion from an answer waits for the phone; the pin stays in prompts until Delete", async () => {
  await systemPromptOfNextRun("unpin");
  await eventually(() => pinWhere("Release builds need the signing key"), (p) => p?.proposedDelete === true, 15000, "deletion proposed");
  await phonePin("signing key").locator(".pin-proposal", { hasText: "Claude proposes deleting this" }).waitFor();
  await shot(phone.page, "phone-pins-02-deletion-proposed");
  await deskShows(1, true);
  await deskSheet().locator(".pins-sheet-header").click();
  await deskSheet().locator(".pin-item.pin-delete-proposed").waitFor();
  await shot(desk(), "desktop-pins-deletion-proposed");

  const waiting = await systemPromptOfNextRun("hello");
  assert.match(waiting, /- \[NOTE\] Release builds need the signing key — keep it safe \(deletion proposed, waiting for the user\)\n/);

  await phonePin("signing key").locator(".pin-drop", { hasText: "Delete" }).click();
  await eventually(() => pinWhere("Release builds need the signing key"), (p) => p === undefined, 15000, "deleted");
  await phone.page.locator("#pin-list", { hasText: "No pins yet." }).waitFor();
  await desk().locator("#main-pins-badge.hidden").waitFor({ state: "attached", timeout: 20000 });
  const gone = await systemPromptOfNextRun("hello");
  assert.doesNotMatch(gone, /signing key|Current pins for this project/);
});
