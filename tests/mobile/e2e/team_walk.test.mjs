// A team project end to end with two accounts: the owner's desktop (the real program with the substitute
// claude), the owner's paired phone and a member's phone in two browser contexts. Only the owner decides
// what runs: a member's chat, and a member's message that claims to be a command, are shown and never
// run. One program start serves every step, in order.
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
let crew;
let inviteCode;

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

/** Turns the project into a team the way the owner's client does: the invite first, then the team fields. */
async function convert(project) {
  const code = `W${Date.now().toString(36).toUpperCase().replace(/[^A-Z2-9]/g, "A").slice(-5)}`;
  await bed.rest.set(`teamInvites/${code}`, { projectId: project.id, ownerUid: bed.rest.uid, createdAt: new Date(), type: "link", projectName: project.name });
  const doc = await teamDoc();
  delete doc.id;
  await bed.rest.set(`projects/${project.id}`, {
    ...doc,
    teamMode: true,
    teamOwnerUid: bed.rest.uid,
    members: [bed.rest.uid],
    memberNames: { [bed.rest.uid]: "Olga" },
    maxMembers: 10,
    inviteCode: code,
  });
  return code;
}

before(async () => {
  bed = await startBed({ scenarios });
  crew = await addProject(bed, "Crew");
  await listening(bed, crew);
  owner = await openPhone(bed);
  await pairPhone(bed, owner, "Olga's phone");
  annAccount = { email: `ann.${Date.now()}@example.com`, password: "ann-pass-1" };
  ann = await restUser(bed.origin, annAccount.email, annAccount.password, { create: true });
  member = await openPhone(bed, annAccount);
});

after(async () => {
  for (const phone of [owner, member]) if (phone) assert.deepEqual(phone.problems, [], "the phone pages logged no errors");
  await stopBed(bed ?? {});
});

test("an invite link leads the member's phone to the join screen; the owner approves from the phone", async () => {
  inviteCode = await convert(crew);
  // The link as the desktop hands it out: the cloud's /join/{code} leads to the client's join screen.
  await member.page.goto(`${bed.origin}/join/${inviteCode}`);
  await member.page.locator("#join-project", { hasText: "Crew" }).waitFor();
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

test("a member's chat is shown everywhere with its sender and is never run; the owner's command runs once", async () => {
  await phoneGo(member, `/t/${crew.id}`);
  await phoneGo(owner, `/t/${crew.id}`);
  await teamSend(member, "chat from ann");
  await owner.page.locator(".team-msg.theirs", { hasText: "chat from ann" }).locator(".team-sender", { hasText: "ann" }).waitFor();
  // Read by both: the owner's phone marked it while showing it.
  await eventually(messages, (list) => list.find((m) => m.text === "chat from ann")?.readBy?.includes(bed.rest.uid), 10000, "the owner's read mark");

  await teamSend(owner, "command from olga", { command: true });
  await answered("command from olga");
  await member.page.locator(".msg.assistant", { hasText: "Echo: command from olga" }).waitFor();
  await shot(member.page, "team-03-member-chat");
  await shot(owner.page, "team-04-owner-chat");
  assert.equal(runsOf(bed, "command from olga").length, 1);
  assert.equal(runsOf(bed, "chat from ann").length, 0, "a member's chat never runs");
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
