// A team project end to end with two accounts: the owner's desktop (the real program with the substitute
// claude), the owner's paired phone and a member's phone in two browser contexts. Only the owner decides
// what runs: a member's chat waits for the owner's "▶ Command", and a command nobody paired signed is
// shown and never run. A prompt scheduled and an alert set on the owner's phone, both signed by its key,
// are taken by the desktop's once-a-minute checks while the team steps run. One program start serves
// every step, in order.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { pairPhone } from "./device_pairing.mjs";
import { addProject, eventually, listening, openPhone, restUser, runsOf, shot, startBed, stopBed } from "./remote_fixture.mjs";
import { scenarios } from "./scenarios.mjs";

let bed;
let owner; // the owner's phone, paired with the desktop
let member; // Ann's phone
let ann; // Ann's account, for REST reads and writes as her
let annAccount;
let base;
let crew; // the clone of `base` that becomes the team
let inviteCode;
let inviteUrl;

const desk = () => bed.app.page;
const messages = () => bed.rest.list(`projects/${crew.id}/messages`);
const teamDoc = () => bed.rest.get(`projects/${crew.id}`);
const answered = (text) =>
  eventually(messages, (list) => list.some((m) => m.role === "assistant" && m.text === `Echo: ${text}`), 30000, `the answer to "${text}"`);

async function phoneGo(phone, route) {
  await phone.page.goto(`${phone.page.url().split("#")[0]}#${route}`);
}

async function teamSend(phone, text, { command = false } = {}) {
  await phone.page.fill("#team-input", text);
  await phone.page.click(command ? "#team-command" : "#team-send");
  await phone.page.locator(".team-msg", { hasText: text }).last().waitFor();
  await eventually(() => phone.page.inputValue("#team-input"), (v) => v === "", 10000, "the team input emptied");
}

async function deskActivate(p) {
  await desk().locator(`#tab-bar .tab[data-id="${p.id}"] .tab-label`).click();
  await desk().locator(`#tab-bar .tab.active[data-id="${p.id}"]`).waitFor();
}

async function deskSettings(open) {
  const shown = (await desk().locator("#settings-panel.open").count()) > 0;
  if (shown !== open) await desk().click(open ? "#settings-btn" : "#settings-close");
  await desk().locator("#settings-panel.open").waitFor({ state: open ? "visible" : "detached" });
}

/** The owner's desktop converts the clone row and hands out the invite link. */
async function convertOnDesktop(project) {
  await deskSettings(true);
  const row = desk().locator(".settings-project-item", { has: desk().locator(".settings-project-title", { hasText: project.name }) });
  await row.locator('button[title="Convert to Team Mode"]').click();
  await desk().locator("#dialog-overlay.open #dialog-body", { hasText: "irreversible" }).waitFor();
  await desk().click("#dialog-actions .settings-btn-primary");
  const doc = await eventually(teamDoc, (d) => d?.teamMode === true && typeof d.inviteCode === "string", 20000, "the conversion");
  await row.locator('button[title="Invite to Team"]').click();
  const body = desk().locator("#dialog-overlay.open #dialog-body", { hasText: doc.inviteCode });
  await body.waitFor();
  await shot(desk(), "team-00-desktop-invite");
  const link = /https?:\/\/\S+/.exec(await body.textContent())?.[0];
  await desk().click("#dialog-actions .settings-btn-primary");
  await deskSettings(false);
  return { code: doc.inviteCode, link };
}

/** The owner's phone schedules a prompt for a minute already past; the desktop's next check takes it. */
async function scheduleFromPhone(phone, project, text) {
  await phoneGo(phone, "/schedules");
  await phone.page.locator(`#sched-project option[value="${project.id}"]`).waitFor({ state: "attached" });
  await phone.page.selectOption("#sched-project", project.id);
  await phone.page.fill("#sched-message", text);
  // Two minutes ago in the phone's local time, as its date-and-time field takes it.
  const past = await phone.page.evaluate(() => {
    const d = new Date(Date.now() - 120_000);
    const two = (n) => String(n).padStart(2, "0");
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}`;
  });
  await phone.page.fill("#sched-at", past);
  await phone.page.click("#sched-save");
  await phone.page.locator("#sched-list li", { hasText: text }).waitFor();
}

/** The owner's phone sets an alert for this desktop at the minute 90 s ahead: one of the runner's checks falls in it. */
async function alertFromPhone(phone, text) {
  await phoneGo(phone, "/schedules");
  await phone.page.locator(`#alert-desktop option[value="${bed.desktopId}"]`).waitFor({ state: "attached" });
  await phone.page.selectOption("#alert-desktop", bed.desktopId);
  const at = await phone.page.evaluate(() => {
    const d = new Date(Date.now() + 90_000);
    return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
  });
  await phone.page.fill("#alert-title", "Gold");
  await phone.page.fill("#alert-message", text);
  await phone.page.fill("#alert-time", at);
  await phone.page.click("#alert-save");
  await phone.page.locator("#alert-list li", { hasText: "Gold" }).waitFor();
}

before(async () => {
  bed = await startBed({ scenarios });
  base = await addProject(bed, "Crew");
  crew = await addProject(bed, "Crew (2)", { folder: base.path });
  await listening(bed, crew);
  owner = await openPhone(bed);
  await pairPhone(bed, owner, "Olga's phone");
  await scheduleFromPhone(owner, base, "scheduled while away");
  await alertFromPhone(owner, "gold price today");
  annAccount = { email: `ann.${Date.now()}@example.com`, password: "ann-pass-1" };
  ann = await restUser(bed.origin, annAccount.email, annAccount.password, { create: true });
});

after(async () => {
  for (const phone of [owner, member]) if (phone) assert.deepEqual(phone.problems, [], "the phone pages logged no errors");
  await stopBed(bed ?? {});
});

test("converted on the desktop, the invite link leads the member's phone to the join screen; the owner approves from the phone", async () => {
  ({ code: inviteCode, link: inviteUrl } = await convertOnDesktop(crew));
  const doc0 = await teamDoc();
  assert.deepEqual([doc0.members, doc0.maxMembers, doc0.teamOwnerUid], [[bed.rest.uid], 10, bed.rest.uid]);
  // Ann opens the link signed out: after signing in she is on the join screen.
  member = await openPhone(bed, annAccount, { url: inviteUrl, ready: "#join-project" });
  await member.page.locator("#join-project", { hasText: "Crew (2)" }).waitFor();
  await member.page.click("#join-ask");
  await member.page.locator("#join-status", { hasText: "Request sent." }).waitFor();
  await shot(member.page, "team-01-join-requested");
  const request = { requesterEmail: annAccount.email, requesterName: annAccount.email.split("@")[0] };
  await phoneGo(owner, `/t/${crew.id}`);
  await owner.page.locator("#team-requests-badge:not([hidden])", { hasText: "1" }).waitFor();
  await owner.page.click("#team-members-link");
  await owner.page.locator("#team-requests .team-request", { hasText: request.requesterEmail }).waitFor();
  await shot(owner.page, "team-02-owner-requests");
  await owner.page.click('#team-requests [data-action="approve"]');
  await owner.page.locator("#team-requests", { hasText: "No pending requests" }).waitFor();
  await owner.page.locator("#team-members .team-member", { hasText: request.requesterName }).waitFor();

  await member.page.locator("#join-status", { hasText: "You are a member of this team." }).waitFor();
  const doc = await teamDoc();
  assert.deepEqual(doc.members, [bed.rest.uid, ann.uid]);
  assert.equal(doc.memberNames[ann.uid], request.requesterName);
  await member.page.click("#join-open");
  await member.page.locator(".msg.system", { hasText: `${request.requesterName} joined the team` }).waitFor();
  // The team is among the member's projects too.
  await phoneGo(member, "/");
  await member.page.locator(`#project-list [data-project="${crew.id}"]`).waitFor();
});

test("a member's chat shows on the owner's desktop with ▶ Command and waits; adopted, it runs once and every member sees the answer", async () => {
  await phoneGo(member, `/t/${crew.id}`);
  await phoneGo(owner, `/t/${crew.id}`);
  await teamSend(member, "chat from ann");
  await owner.page.locator(".team-msg.theirs", { hasText: "chat from ann" }).locator(".team-sender", { hasText: "ann" }).waitFor();
  // Read by both: the owner's phone marked it while showing it.
  await eventually(messages, (list) => list.find((m) => m.text === "chat from ann")?.readBy?.includes(bed.rest.uid), 10000, "the owner's read mark");

  await deskActivate(crew);
  const bubble = desk().locator("#tab-content .msg-team-user", { hasText: "chat from ann" });
  await bubble.locator(".msg-team-command-btn").waitFor({ timeout: 30000 });
  await shot(desk(), "team-03-desktop-chat");
  assert.equal(runsOf(bed, "chat from ann").length, 0, "shown, not run");
  await bubble.locator(".msg-team-command-btn").click();
  await answered("chat from ann");
  await member.page.locator(".msg.assistant", { hasText: "Echo: chat from ann" }).waitFor();
  await owner.page.locator(".msg.assistant", { hasText: "Echo: chat from ann" }).waitFor();
  await desk().locator("#tab-content .msg-team-highlighted", { hasText: "chat from ann" }).waitFor();
  assert.equal(runsOf(bed, "chat from ann").length, 1, "adopting ran it once");
  assert.equal((await messages()).find((m) => m.text === "chat from ann")?.adoptedAsCommand, true);
  await shot(member.page, "team-04-member-chat");
});

test("the owner's paired phone sends a command that runs once", async () => {
  await teamSend(owner, "command from olga", { command: true });
  await answered("command from olga");
  await member.page.locator(".msg.assistant", { hasText: "Echo: command from olga" }).waitFor();
  await shot(owner.page, "team-05-owner-chat");
  assert.equal(runsOf(bed, "command from olga").length, 1);
});

test("a team command that is not the owner's signed one is shown and not run", async () => {
  // The cloud refuses a member's command outright; the desktop does not lean on that alone: a command
  // under the owner's account that no paired device signed is shown as chat.
  await assert.rejects(
    ann.set(`projects/${crew.id}/messages/forged${Date.now()}`, { role: "user", type: "text", text: "forged by ann", source: "team_command", senderUid: ann.uid, readBy: [ann.uid] }, ["time"]),
  );
  await bed.rest.set(
    `projects/${crew.id}/messages/unsigned${Date.now()}`,
    { role: "user", type: "text", text: "unsigned command", source: "team_command", senderUid: bed.rest.uid, senderName: "Olga", readBy: [bed.rest.uid] },
    ["time"],
  );
  await member.page.locator(".team-msg", { hasText: "unsigned command" }).waitFor();
  // The owner's next command runs, so the unsigned one had its chance and was refused.
  await teamSend(owner, "after the forgery", { command: true });
  await answered("after the forgery");
  assert.equal(runsOf(bed, "unsigned command").length, 0);
  assert.equal(runsOf(bed, "forged by ann").length, 0);
});

test("the owner removes a member, who loses the team; leaving takes a member off", async () => {
  await phoneGo(owner, `/t/${crew.id}/members`);
  owner.page.once("dialog", (d) => d.accept());
  await owner.page.locator("#team-members .team-member", { hasText: "ann" }).getByRole("button", { name: "Remove" }).click();
  await eventually(teamDoc, (d) => !d.members.includes(ann.uid), 10000, "Ann removed");
  await phoneGo(member, "/");
  await member.page.locator(`#project-list [data-project="${crew.id}"]`).waitFor({ state: "detached" });

  // Asked again and let in again, Ann leaves by herself.
  await member.page.goto(`${bed.origin}/join/${inviteCode}`);
  await member.page.click("#join-ask");
  await phoneGo(owner, `/t/${crew.id}/members`);
  await owner.page.click('#team-requests [data-action="approve"]');
  await member.page.locator("#join-status", { hasText: "You are a member of this team." }).waitFor();
  await phoneGo(member, `/t/${crew.id}/members`);
  await member.page.locator("#team-leave").waitFor();
  member.page.once("dialog", (d) => d.accept());
  await member.page.click("#team-leave");
  await member.page.locator("#project-list").waitFor();
  await eventually(teamDoc, (d) => !d.members.includes(ann.uid) && !(ann.uid in (d.memberNames ?? {})), 10000, "Ann left");
  await owner.page.locator("#team-members .team-member").first().waitFor();
  assert.equal(await owner.page.locator("#team-members .team-member").count(), 1);
  const texts = (await messages()).filter((m) => m.role === "system").map((m) => m.text);
  assert.ok(texts.some((t) => t.endsWith("was removed from the team")) && texts.some((t) => t.endsWith("left the team")), texts.join(" | "));
});

test("the owner deletes the team on the desktop: the project and its invite are gone", async () => {
  await deskActivate(crew);
  await desk().click("#team-members-btn");
  await desk().locator(".team-window .team-delete-btn").click();
  await desk().locator("#dialog-overlay.open #dialog-body", { hasText: "Delete this team project?" }).waitFor();
  await desk().click("#dialog-actions .settings-btn-primary");
  // Anyone signed in may read an invite by its code: it is gone with the team.
  await eventually(() => bed.rest.get(`teamInvites/${inviteCode}`), (d) => d === null, 20000, "the invite deleted");
  // The owner read the project until now; a missing project is nobody's, and the policy refuses to read it.
  const gone = () => teamDoc().then(() => "readable", (e) => String(e));
  await eventually(gone, (v) => v.includes("PERMISSION_DENIED"), 20000, "the project document deleted");
  await phoneGo(owner, "/");
  await owner.page.locator(`#project-list [data-project="${base.id}"]`).waitFor();
  // The list may first draw from the phone's cache; the listener then delivers the removal.
  await owner.page.locator(`#project-list [data-project="${crew.id}"]`).waitFor({ state: "detached", timeout: 20000 });
});

test("a prompt scheduled from the phone for a time already past runs once, by the desktop's schedule check", async () => {
  const baseMessages = () => bed.rest.list(`projects/${base.id}/messages`);
  // Written before the first step: the runner checks once a minute, and the team steps fill the wait.
  await eventually(baseMessages, (list) => list.some((m) => m.role === "assistant" && m.text === "Echo: scheduled while away"), 90000, "the scheduled prompt's answer");
  const [schedule] = await bed.rest.list(`projects/${base.id}/schedules`, "createdAt");
  assert.equal(schedule.status, "executed", JSON.stringify(schedule));
  assert.equal((await baseMessages()).filter((m) => m.text === "scheduled while away" && m.source === "schedule").length, 1);
  assert.equal(runsOf(bed, "scheduled while away").length, 1);
  await phoneGo(owner, "/schedules");
  await owner.page.locator(`#sched-project option[value="${base.id}"]`).waitFor({ state: "attached" });
  await owner.page.selectOption("#sched-project", base.id);
  await owner.page.locator('#sched-list li[data-status="executed"]', { hasText: "scheduled while away" }).waitFor();
  await shot(owner.page, "team-02b-schedule-executed");
});

test("an alert set on the phone is answered at its minute by a run confined to web search and fetch", async () => {
  // Set before the first step; the steps above fill most of the wait for its minute.
  await phoneGo(owner, "/schedules");
  await owner.page.locator('#alert-answers li[data-role="assistant"]', { hasText: "Echo: gold price today" }).waitFor({ timeout: 150000 });
  await owner.page.locator('#alert-answers li[data-role="user"]', { hasText: "gold price today" }).waitFor();
  await shot(owner.page, "team-07-alert-answered");
  const [run] = runsOf(bed, "gold price today");
  assert.equal(run.args[run.args.indexOf("--tools") + 1], "WebSearch,WebFetch");
  assert.ok(!run.args.includes("--dangerously-skip-permissions"));
  assert.equal(runsOf(bed, "gold price today").length, 1);
});
