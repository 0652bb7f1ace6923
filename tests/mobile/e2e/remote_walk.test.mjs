// The remote bridge end to end: the real program (headless, embedded local cloud, the substitute claude)
// as the desktop, the phone client in Chromium as the phone, paired through the real handshake so its
// signed messages run; an unpaired phone's are shown and not run, and a signed message copied elsewhere
// is refused. One program start serves every check.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { pairPhone, scriptDevice, writePhoneMessage } from "./device_pairing.mjs";
import {
  addProject,
  eventually,
  invokeHost,
  listening,
  openPhone,
  phoneOpen,
  phoneSend,
  runs,
  runsOf,
  shot,
  startBed,
  stopBed,
} from "./remote_fixture.mjs";
import { scenarios } from "./scenarios.mjs";
import { importPageModule } from "../../support/page_module.mjs";

let bed;
let phone;
let alpha;
let script;

const messages = (project) => bed.rest.list(`projects/${project.id}/messages`);
const project = (p) => bed.rest.get(`projects/${p.id}`);
const idle = (p) => eventually(() => project(p), (d) => d?.processing === false, 30000, `${p.name} idle`);
const answerOf = async (p, text) =>
  eventually(() => messages(p), (list) => list.some((m) => m.role === "assistant" && m.text === text), 30000, `answer "${text}"`);

const { folderKey } = await importPageModule("logic/folderKey.ts");

before(async () => {
  bed = await startBed({ scenarios });
  alpha = await addProject(bed, "Alpha");
  await listening(bed, alpha);
  phone = await openPhone(bed);
  await pairPhone(bed, phone);
  script = await scriptDevice(bed);
  await phoneOpen(phone, alpha);
});

after(async () => {
  if (phone) assert.deepEqual(phone.problems, [], "the phone page logged no errors");
  await stopBed(bed ?? {});
});

test("a phone message runs once; its answer replaces the status; the session is saved and resumed", async () => {
  await phoneSend(phone, "hello one");
  await phone.page.locator(".msg.assistant", { hasText: "Echo: hello one" }).waitFor({ timeout: 30000 });
  const list = await answerOf(alpha, "Echo: hello one");
  assert.equal(list.filter((m) => m.role === "status").length, 0, "the status document is gone");
  assert.equal(list.filter((m) => m.role === "error").length, 0);
  const doc = await idle(alpha);
  assert.equal(typeof doc.sessionId, "string");
  assert.ok(doc.sessionId.length > 0);
  const [first] = runsOf(bed, "hello one");
  assert.equal(runsOf(bed, "hello one").length, 1);
  assert.equal(first.cwd, alpha.path);
  // A phone prompt asks before a tool acts (the default mode for runs from a phone).
  assert.ok(!first.args.includes("--dangerously-skip-permissions"), "a phone prompt approves nothing unasked");
  assert.ok(first.args.includes("--permission-prompt-tool"), "a phone prompt's permission prompts come to the desktop");
  assert.ok(!first.args.includes("--resume"));

  await phoneSend(phone, "hello two");
  await answerOf(alpha, "Echo: hello two");
  const [second] = runsOf(bed, "hello two");
  assert.deepEqual(second.args.slice(second.args.indexOf("--resume"), second.args.indexOf("--resume") + 2), ["--resume", doc.sessionId]);
  assert.equal(runsOf(bed, "hello one").length, 1, "never run twice");
  // The phone hears of the end through its own listener, which may trail the REST read above.
  await phone.page.locator("#run-status").waitFor({ state: "detached", timeout: 10000 });
});

test("two prompts sent while a run goes on run in order, each after the previous answer", async () => {
  await phoneSend(phone, "slow first");
  await phone.page.locator("#run-status").waitFor({ timeout: 30000 });
  await phoneSend(phone, "slow second");
  await answerOf(alpha, "Slow: slow second");
  const list = await messages(alpha);
  const firstAnswer = list.find((m) => m.text === "Slow: slow first");
  const secondAnswer = list.find((m) => m.text === "Slow: slow second");
  assert.ok(firstAnswer && firstAnswer.time < secondAnswer.time);
  const [a] = runsOf(bed, "slow first");
  const [b] = runsOf(bed, "slow second");
  assert.ok(b.startedMs >= firstAnswer.time.getTime() - 50, "the second started after the first answer was written");
  assert.ok(a.startedMs < b.startedMs);
  await idle(alpha);
});

test("two projects run at the same time", async () => {
  const beta = await addProject(bed, "Beta");
  await listening(bed, beta);
  await phoneSend(phone, "slow alpha");
  await writePhoneMessage(bed, script, beta.id, "m1", "slow beta");
  const a = (await answerOf(alpha, "Slow: slow alpha")).find((m) => m.text === "Slow: slow alpha");
  const b = (await answerOf(beta, "Slow: slow beta")).find((m) => m.text === "Slow: slow beta");
  const [runA] = runsOf(bed, "slow alpha");
  const [runB] = runsOf(bed, "slow beta");
  assert.ok(runA.startedMs < b.time.getTime() && runB.startedMs < a.time.getTime(), "each started before the other answered");
});

for (const [name, word] of [["answers SIGTERM with 143", "hang"], ["dies by the signal", "hangdie"]]) {
  test(`Stop from the phone, Claude Code ${name}: no answer, no error, no status left`, async () => {
    const prompt = `${word} until stopped`;
    await phoneSend(phone, prompt);
    await eventually(() => runsOf(bed, prompt), (r) => r.length === 1, 30000, "the run started");
    await phone.page.locator("#stop-button:not([hidden])").waitFor();
    await shot(phone.page, `phone-03-stop-${word}`);
    await phone.page.click("#stop-button");
    const doc = await idle(alpha);
    assert.notEqual(doc.stopRequested, true);
    const list = await eventually(() => messages(alpha), (l) => !l.some((m) => m.role === "status"), 10000, "status gone");
    const asked = list.findIndex((m) => m.text === prompt);
    assert.ok(asked >= 0);
    assert.deepEqual(list.slice(asked + 1).map((m) => m.role), [], "nothing written after the stopped prompt");
    await phone.page.locator("#stop-button[hidden]").waitFor({ state: "attached" });
  });
}

test("a message written before the desktop listened is shown, not run", async () => {
  // The project belongs to another desktop first; this one starts listening when it is moved here.
  const id = `gamma${Date.now().toString(36)}`;
  await addProject(bed, "Gamma", { id, fields: { desktopId: "another-desktop" } });
  await bed.rest.set(`projects/${id}/messages/old`, { role: "user", type: "text", text: "written while away" }, ["time"]);
  const gamma = await addProject(bed, "Gamma", { id });
  await listening(bed, gamma);
  await phoneOpen(phone, gamma);
  await phone.page.locator(".msg.user", { hasText: "written while away" }).waitFor();
  await deskActivate(gamma);
  await desk().locator("#tab-content", { hasText: "written while away" }).waitFor();
  await phoneSend(phone, "after start");
  await answerOf(gamma, "Echo: after start");
  assert.equal(runsOf(bed, "written while away").length, 0);
  await phoneOpen(phone, alpha);
});

test("an attachment from the phone reaches Claude as a local file", async () => {
  await phone.page.setInputFiles("#file-input", { name: "data.csv", mimeType: "text/csv", buffer: Buffer.from("a,b\n1,2\n") });
  await phoneSend(phone, "attach check");
  const run = (await eventually(() => runs(bed), (r) => r.some((x) => x.prompt.includes("attach check")), 30000, "the attachment run"))
    .find((x) => x.prompt.includes("attach check"));
  const [first, second] = run.prompt.split("\n");
  assert.equal(second, "attach check");
  const prefix = "사용자가 파일을 첨부했습니다: ";
  assert.ok(first.startsWith(prefix), first);
  const local = first.slice(prefix.length);
  assert.ok(path.isAbsolute(local) && local.endsWith(".csv"), local);
  assert.equal(fs.readFileSync(local, "utf8"), "a,b\n1,2\n");
  await idle(alpha);
});

test("a PIN marker becomes a pin and leaves the stored answer", async () => {
  await phoneSend(phone, "pin it");
  await answerOf(alpha, "Deployed to the store.");
  const pins = await eventually(
    () => bed.rest.list(`users/${bed.rest.uid}/folderPins/${folderKey(alpha.path)}/pins`, "createdAt"),
    (l) => l.length === 2,
    15000,
    "two pins",
  );
  const byType = Object.fromEntries(pins.map((p) => [p.type, p]));
  assert.equal(byType.LINK.content, "https://github.com/acme/shop");
  assert.equal(byType.LINK.tag, "github");
  assert.equal(byType.NOTE.content, "Release builds need the signing key");
  assert.equal(byType.NOTE.description, "keep it safe");
  await idle(alpha);
});

test("a SENDFILE marker uploads the file and the answer carries sendfileData", async () => {
  fs.writeFileSync(path.join(alpha.path, "report.txt"), "quarterly numbers\n");
  await phoneSend(phone, "sendfile now");
  const list = await answerOf(alpha, "Sending it now.");
  const answer = list.find((m) => m.text === "Sending it now.");
  const data = answer.sendfileData;
  assert.equal(data.name, "report.txt");
  assert.equal(data.size, 18);
  assert.match(data.storagePath, new RegExp(`^sendfiles/${bed.rest.uid}/${alpha.id}/\\d+_report\\.txt$`));
  assert.equal(data.downloaded, false);
  assert.equal(data.expired, false);
  const body = await (await fetch(data.downloadURL)).text();
  assert.equal(body, "quarterly numbers\n");
  await phone.page.locator(".msg.assistant a.file", { hasText: "report.txt" }).waitFor();
  await idle(alpha);
});

test("an unpaired phone's message is shown on the desktop, not run, with a line saying how to pair", async () => {
  const stranger = await openPhone(bed);
  await phoneOpen(stranger, alpha);
  await phoneSend(stranger, "unpaired hello");
  await deskActivate(alpha);
  await desk().locator("#tab-content .msg-user", { hasText: "unpaired hello" }).waitFor({ timeout: 30000 });
  await desk().locator("#tab-content .system-log", { hasText: "not signed by a device paired with this desktop" }).last().waitFor();
  await shot(desk(), "desktop-07-unpaired-refused");
  // The paired phone still runs, so the refusal was not for lack of time.
  await phoneSend(phone, "paired after stranger");
  await answerOf(alpha, "Echo: paired after stranger");
  assert.equal(runsOf(bed, "unpaired hello").length, 0);
  assert.deepEqual(stranger.problems, []);
});

test("a signed message copied into another project, or written again under its id, does not run", async () => {
  await phoneSend(phone, "signed original");
  await answerOf(alpha, "Echo: signed original");
  await idle(alpha);
  const original = (await messages(alpha)).find((m) => m.text === "signed original");
  assert.ok(original.signature && original.deviceId && original.signedAt, "the phone signed it");
  const copy = { role: "user", type: "text", text: original.text, deviceId: original.deviceId, signedAt: original.signedAt, signature: original.signature };

  const delta = await addProject(bed, "Delta");
  await listening(bed, delta);
  await bed.rest.set(`projects/${delta.id}/messages/${original.id}`, copy, ["time"]);
  await deskActivate(delta);
  await desk().locator("#tab-content .system-log", { hasText: "signature does not match" }).waitFor({ timeout: 30000 });

  // The same project and id again, after the original was deleted (the host's ledger keeps the id
  // across restarts too; its own tests show that).
  await bed.rest.remove(`projects/${alpha.id}/messages/${original.id}`);
  await bed.rest.set(`projects/${alpha.id}/messages/${original.id}`, copy, ["time"]);
  // A script device paired by hand runs; the copies never did.
  await writePhoneMessage(bed, script, alpha.id, `script${Date.now()}`, "from the script");
  await answerOf(alpha, "Echo: from the script");
  assert.equal(runsOf(bed, "signed original").length, 1);
  await idle(alpha);
});

test("a project document written elsewhere is served only once the person at the desktop says yes", async () => {
  const ask = (name) => desk().locator("#dialog-overlay.open", { hasText: `The project "${name}"` });
  const refused = await addProject(bed, "Planted", { adopt: false });
  await ask("Planted").waitFor({ timeout: 30000 });
  await shot(desk(), "desktop-08-adopt-question");
  await desk().click("#dialog-actions button:not(.settings-btn-primary)");
  await desk().locator(".system-log", { hasText: 'Not served: "Planted" was not added at this desktop.' }).waitFor();
  assert.equal(await desk().locator(`#tab-bar .tab[data-id="${refused.id}"]`).count(), 0, "no tab, no listener");
  assert.equal(invokeHost(bed, "is_project_adopted", { projectId: refused.id, path: refused.path }), false);

  const accepted = await addProject(bed, "Welcome", { adopt: false });
  await ask("Welcome").waitFor({ timeout: 30000 });
  await desk().click("#dialog-actions .settings-btn-primary");
  await listening(bed, accepted);
  assert.equal(invokeHost(bed, "is_project_adopted", { projectId: accepted.id, path: accepted.path }), true, "remembered across restarts");
  assert.equal((await project(refused)).charCount, undefined, "the refused project was never listened to");
});

const desk = () => bed.app.page;
async function deskActivate(p) {
  await desk().locator(`#tab-bar .tab[data-id="${p.id}"] .tab-label`).click();
  await desk().locator(`#tab-bar .tab.active[data-id="${p.id}"]`).waitFor();
}
async function deskSend(text) {
  await desk().fill("#prompt-input", text);
  await desk().click("#send-btn");
}

test("a prompt sent on the desktop runs once: its echo in the cloud is not run again", async () => {
  await deskActivate(alpha);
  await deskSend("desktop hello");
  const list = await answerOf(alpha, "Echo: desktop hello");
  const sent = list.find((m) => m.role === "user" && m.text === "desktop hello");
  assert.equal(sent.source, "desktop");
  await phone.page.locator(".msg.user", { hasText: "desktop hello" }).waitFor();
  await idle(alpha);
  await phoneSend(phone, "after the echo");
  await answerOf(alpha, "Echo: after the echo");
  const runsOfIt = runsOf(bed, "desktop hello");
  assert.equal(runsOfIt.length, 1);
  assert.ok(!runsOfIt[0].args.includes("--dangerously-skip-permissions"), "a desktop prompt follows the setting (off)");
  assert.ok(runsOfIt[0].args.includes("--permission-prompt-tool"), "with auto-approve off, a desktop prompt asks at the desktop");
});

test("Stop on the desktop asks first, then ends the run with no answer and no error", async () => {
  await deskActivate(alpha);
  await deskSend("hang from the desktop");
  await eventually(() => runsOf(bed, "hang from the desktop"), (r) => r.length === 1, 30000, "the run started");
  await desk().click("#send-btn");
  await desk().locator("#dialog-overlay", { hasText: "Are you sure you want to stop the current task?" }).waitFor();
  await shot(desk(), "desktop-03-stop-confirm");
  await desk().click("#dialog-actions .settings-btn-primary");
  await idle(alpha);
  const list = await eventually(() => messages(alpha), (l) => !l.some((m) => m.role === "status"), 10000, "status gone");
  const asked = list.findIndex((m) => m.text === "hang from the desktop");
  assert.deepEqual(list.slice(asked + 1).map((m) => m.role), []);
});

test("tabs of projects on one folder sit together; a detached panel keeps its conversation", async () => {
  const sibling = await addProject(bed, "Alpha docs", { folder: alpha.path });
  await desk().locator(`#tab-bar .tab[data-id="${sibling.id}"]`).waitFor();
  const order = await desk().locator("#tab-bar .tab").evaluateAll((tabs) => tabs.map((t) => t.getAttribute("data-id")));
  assert.equal(Math.abs(order.indexOf(sibling.id) - order.indexOf(alpha.id)), 1, `tab order ${order}`);

  // The detach arrow shows while the pointer is on the tab.
  await desk().locator(`#tab-bar .tab[data-id="${alpha.id}"]`).hover();
  await desk().locator(`#tab-bar .tab[data-id="${alpha.id}"] .tab-arrow`).click();
  const panel = desk().locator(`[data-project-id="${alpha.id}"]`);
  await panel.locator("text=Echo: hello one").first().waitFor();
  await shot(desk(), "desktop-06-detached");
  await panel.locator(".panel-reattach-btn").click();
  await deskActivate(alpha);
  await desk().locator("#tab-content", { hasText: "Echo: hello one" }).waitFor();
});

test("a long answer with code, a diff and a question, on the desktop and on the phone", async () => {
  fs.mkdirSync(path.join(alpha.path, "src"), { recursive: true });
  await phoneSend(phone, "long story");
  await phone.page.locator("#run-status .steps li").first().waitFor({ timeout: 30000 });
  await shot(phone.page, "phone-04-long-running");
  await bed.app.page.locator(".question-card, .tool-block").first().waitFor({ timeout: 30000 }).catch(() => {});
  await shot(bed.app.page, "desktop-04-long-running");
  await phone.page.locator(".msg.assistant pre code", { hasText: "item.quantity" }).last().waitFor({ timeout: 30000 });
  await shot(phone.page, "phone-05-long-answer");
  await shot(bed.app.page, "desktop-05-long-answer");
  await idle(alpha);
});
