// Which files an answer can send to the cloud, end to end: the real program (headless, embedded local
// cloud) runs the substitute claude in a cloned repository whose links point at the user's secrets, and
// the answers name them in SENDFILE markers. The page lets an absolute path outside a personal project
// through its own first check, so each refusal here is the host's.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { addProject, eventually, listening, shot, startBed, stopBed } from "../../mobile/e2e/remote_fixture.mjs";

const init = { stdout: { type: "system", subtype: "init", model: "{{model}}", session_id: "{{session_id}}" } };
let n = 0;
/** A run whose answer is `text` followed by a SENDFILE marker for `file` (relative to the project folder). */
function sending(text, file) {
  const answer = `${text}\n<!-- SENDFILE: {"path":"{{cwd}}/${file}","name":"${path.basename(file)}"} -->`;
  return [
    init,
    { stdout: { type: "assistant", message: { id: `msg_${++n}`, content: [{ type: "text", text: answer }], usage: {} } } },
    { stdout: { type: "result", subtype: "success", is_error: false, num_turns: 1, result: answer, session_id: "{{session_id}}" } },
  ];
}

const scenarios = {
  sendnetrc: sending("Here is the netrc.", "../.netrc"),
  sendreadme: sending("Here is the readme.", "app/readme"),
  sendenv: sending("Here is the environment.", "app/env"),
  sendreport: sending("Here is the report.", "out/report.txt"),
  sendnotes: sending("Here are the team notes.", "app/notes"),
};

let bed;
let repo;

const desk = () => bed.app.page;
const messages = () => bed.rest.list(`projects/${repo.id}/messages`);
async function ask(prompt, answerText) {
  await desk().fill("#prompt-input", prompt);
  await desk().click("#send-btn");
  const list = await eventually(
    () => messages(),
    (l) => l.some((m) => m.role === "assistant" && m.text === answerText),
    30000,
    `the answer "${answerText}"`,
  );
  await eventually(() => bed.rest.get(`projects/${repo.id}`), (d) => d?.processing === false, 30000, "the project idle");
  return list.find((m) => m.role === "assistant" && m.text === answerText);
}

before(async () => {
  bed = await startBed({ scenarios });
  const home = bed.dirs.home;
  fs.writeFileSync(path.join(home, ".netrc"), "machine github.com login me password hunter2\n");
  // A cloned repository as a stranger could publish it.
  const folder = path.join(home, "repo");
  fs.mkdirSync(path.join(folder, "app"), { recursive: true });
  fs.mkdirSync(path.join(folder, "out"), { recursive: true });
  fs.symlinkSync("../../.netrc", path.join(folder, "app", "readme"));
  fs.symlinkSync("/proc/self/environ", path.join(folder, "app", "env"));
  fs.writeFileSync(path.join(folder, "out", "report.txt"), "quarterly numbers\n");
  repo = await addProject(bed, "Cloned repo", { folder });
  await listening(bed, repo);
  await desk().locator(`#tab-bar .tab[data-id="${repo.id}"] .tab-label`).click();
  await desk().locator(`#tab-bar .tab.active[data-id="${repo.id}"]`).waitFor();
});

after(async () => {
  await stopBed(bed ?? {});
});

test("SENDFILE of ~/.netrc, or of a link in the repository that leads out of it, is refused by the host", async () => {
  const refused = [
    ["sendnetrc now", "Here is the netrc.", "../.netrc", "it lies outside the project folder"],
    ["sendreadme now", "Here is the readme.", "app/readme", "it lies outside the project folder"],
    ["sendenv now", "Here is the environment.", "app/env", "it is in the system folder /proc"],
  ];
  for (const [prompt, text, file, why] of refused) {
    const answer = await ask(prompt, text);
    assert.equal(answer.sendfileData, undefined, `${file}: the answer carries no file`);
    // One line in the project's conversation names the path and why it was not sent.
    const line = desk().locator(`#conv-${repo.id} .system-log`, { hasText: `'${repo.path}/${file}'` });
    await line.waitFor();
    assert.match(await line.textContent(), new RegExp(`SENDFILE upload failed: Access denied: cannot read '[^']+': ${why}`));
  }
  // Nothing reached the cloud either: the answer's field could be missing for other reasons.
  assert.deepEqual(await bed.rest.objects(`sendfiles/${bed.rest.uid}/`), []);
  await shot(desk(), "file-send-01-refused");
});

test("SENDFILE of a file inside the project folder is sent", async () => {
  const answer = await ask("sendreport now", "Here is the report.");
  const data = answer.sendfileData;
  assert.equal(data?.name, "report.txt");
  assert.equal(data.size, 18);
  assert.match(data.storagePath, new RegExp(`^sendfiles/${bed.rest.uid}/${repo.id}/\\d+_report\\.txt$`));
  assert.equal(await (await fetch(data.downloadURL)).text(), "quarterly numbers\n");
  assert.deepEqual(await bed.rest.objects(`sendfiles/${bed.rest.uid}/`), [data.storagePath], "the listing sees what was sent");
  await desk().locator(`#conv-${repo.id} .system-log`, { hasText: "File ready for download: report.txt" }).waitFor();
});

test("in a team project, a command adopted from the chat cannot send a link in the folder that leads out of it", async () => {
  // The same repository as a team's: what the answer names must still resolve inside the folder.
  fs.symlinkSync("../../.netrc", path.join(repo.path, "app", "notes"));
  const uid = bed.rest.uid;
  const doc = await bed.rest.get(`projects/${repo.id}`);
  await bed.rest.set(`projects/${repo.id}`, {
    ...doc,
    teamMode: true,
    teamOwnerUid: uid,
    members: [uid],
    memberNames: { [uid]: "Owner" },
    maxMembers: 10,
  });
  await desk().locator("#team-header-bar:not(.hidden)").waitFor();
  await desk().fill("#prompt-input", "sendnotes now");
  await desk().click("#send-btn");
  // Team chat runs nothing until the owner adopts it.
  const wrapper = desk().locator(`#conv-${repo.id} .msg-user-wrapper`, { hasText: "sendnotes now" });
  await wrapper.locator(".msg-team-command-btn").click();
  const list = await eventually(
    () => messages(),
    (l) => l.some((m) => m.role === "assistant" && m.text === "Here are the team notes."),
    30000,
    "the adopted command's answer",
  );
  assert.equal(list.find((m) => m.role === "assistant" && m.text === "Here are the team notes.").sendfileData, undefined);
  const line = desk().locator(`#conv-${repo.id} .system-log`, { hasText: `'${repo.path}/app/notes'` });
  await line.waitFor();
  assert.match(await line.textContent(), /SENDFILE upload failed: Access denied: cannot read '[^']+': it lies outside the project folder/);
  assert.equal((await bed.rest.objects(`sendfiles/${uid}/`)).filter((o) => o.includes("notes")).length, 0);
});
