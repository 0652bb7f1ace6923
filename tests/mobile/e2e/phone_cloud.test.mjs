// The phone client as served by vexlo-cloud at /mobile/, against the cloud alone (no desktop): how it is
// served, sign-in, the project list, and the documents and objects a phone writes for the desktop.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { freePort } from "../../support/app_launcher.mjs";
import { eventually, openPhone, phoneBrowser, phoneOpen, phoneSend, restUser, shot } from "./remote_fixture.mjs";

const cloudBinary = process.env.VEXLO_CLOUD_BIN;
const siteDir = process.env.VEXLO_MOBILE_DIST;
let cloud;
let dataDir;
const bed = { email: `solo.${Date.now()}@example.com`, password: "s0lophone", browsers: [] };

before(async () => {
  assert.ok(cloudBinary && siteDir, "VEXLO_CLOUD_BIN and VEXLO_MOBILE_DIST name the cloud and the built client");
  dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "vexlo-mobile-cloud-"));
  const port = await freePort();
  cloud = spawn(cloudBinary, ["--port", String(port), "--data", dataDir, "--auto-verify", "--mobile", siteDir], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  cloud.stdout.on("data", (d) => (log += d));
  cloud.stderr.on("data", (d) => (log += d));
  await eventually(() => log, (l) => l.includes("/mobile/"), 15000, `the cloud to start: ${log}`);
  bed.origin = `http://127.0.0.1:${port}`;
  bed.port = port;
  bed.rest = await restUser(bed.origin, bed.email, bed.password, { create: true });
});

after(async () => {
  for (const b of bed.browsers) await b.close().catch(() => {});
  cloud?.kill("SIGTERM");
  fs.rmSync(dataDir, { recursive: true, force: true });
});

/** A raw request line, so "..", "%2e%2e" and friends reach the server unnormalised. */
function rawGet(target) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(bed.port, "127.0.0.1", () => {
      socket.write(`GET ${target} HTTP/1.1\r\nHost: 127.0.0.1:${bed.port}\r\nConnection: close\r\n\r\n`);
    });
    let data = "";
    socket.on("data", (d) => (data += d));
    socket.on("end", () => resolve(data));
    socket.on("error", reject);
  });
}

test("served like a hosted site: types, nosniff, a strict policy, no way out of the folder", async () => {
  const page = await fetch(`${bed.origin}/mobile/`);
  assert.equal(page.status, 200);
  assert.equal(page.headers.get("content-type"), "text/html; charset=utf-8");
  assert.equal(page.headers.get("x-content-type-options"), "nosniff");
  const policy = page.headers.get("content-security-policy") ?? "";
  for (const part of ["default-src 'none'", "script-src 'self'", "connect-src 'self'", "frame-ancestors 'none'"]) {
    assert.ok(policy.includes(part), `${part} in ${policy}`);
  }
  assert.ok(!policy.includes("unsafe"), policy);
  const html = await page.text();
  const script = /src="(assets\/[^"]+\.js)"/.exec(html)?.[1];
  assert.ok(script, html);
  const js = await fetch(`${bed.origin}/mobile/${script}`);
  assert.equal(js.headers.get("content-type"), "text/javascript; charset=utf-8");

  const init = await (await fetch(`${bed.origin}/__/firebase/init.json`)).json();
  assert.equal(init.projectId, "vexlo-local");
  assert.equal(init.localCloud, true);

  for (const target of ["/mobile/../localcloud.db", "/mobile/%2e%2e/token-secret", "/mobile/assets/", "/mobile/.hidden",
    "/mobile/assets/..%2f..%2flocalcloud.db"]) {
    const answer = await rawGet(target);
    assert.match(answer, /^HTTP\/1\.1 (404|400|403)/, `${target}: ${answer.slice(0, 80)}`);
    assert.ok(!answer.includes("SQLite"), target);
  }
  assert.equal((await fetch(`${bed.origin}/mobile`, { redirect: "manual" })).headers.get("location"), "/mobile/");
});

test("a phone signs in, lists its projects, sends text and a file, and asks to stop", async () => {
  await bed.rest.set("projects/older", { userId: bed.rest.uid, name: "Older", path: "/w/older", createdAt: new Date(1000) });
  await bed.rest.set("projects/newer", {
    userId: bed.rest.uid, name: "Newer <b>bold</b>", path: "/w/newer", createdAt: new Date(2000), processing: true,
  });
  const phone = await openPhone(bed);
  const { page } = phone;
  await page.locator(".project").nth(1).waitFor();
  assert.deepEqual(await page.locator(".project .name").allTextContents(), ["Newer <b>bold</b>", "Older"]);
  assert.equal(await page.locator(".project b").count(), 0, "document text is never markup");
  assert.equal(await page.locator('[data-project="newer"] .badge').textContent(), "Running");
  await shot(page, "phone-01-projects");

  const project = { id: "older", name: "Older" };
  await phoneOpen(phone, project);
  await phoneSend(phone, "hello from the phone");
  const sent = await eventually(() => bed.rest.list("projects/older/messages"), (m) => m.length === 1);
  assert.equal(sent[0].role, "user");
  assert.equal(sent[0].type, "text");
  assert.equal(sent[0].text, "hello from the phone");
  assert.ok(sent[0].time instanceof Date, "a server time");
  assert.equal(sent[0].source, undefined, "no source: a mobile client");
  // Signed with the phone's device key: r||s in base64url, the key's id, the phone's clock.
  assert.match(sent[0].signature, /^[\w-]{86}$/);
  assert.match(sent[0].deviceId, /^[\w-]{43}$/);
  assert.ok(Math.abs(sent[0].signedAt - sent[0].time.getTime()) < 60_000, "signed at about the time it was written");

  await page.setInputFiles("#file-input", { name: "notes 1.txt", mimeType: "text/plain", buffer: Buffer.from("file body") });
  await page.locator("#staged-file", { hasText: "notes 1.txt" }).waitFor();
  await phoneSend(phone, "see the file");
  const withFile = await eventually(() => bed.rest.list("projects/older/messages"), (m) => m.length === 2);
  const file = withFile[1];
  assert.equal(file.type, "file");
  assert.equal(file.imageName, "notes 1.txt");
  assert.equal(file.text, "see the file");
  assert.match(file.storagePath, new RegExp(`^attachments/${bed.rest.uid}/older/\\d+_notes_1\\.txt$`));
  assert.equal(await page.locator("#staged-file").isVisible(), false);

  // The answer as the desktop writes it, and a run in progress with its steps.
  await bed.rest.set("projects/older/messages/a1", {
    role: "assistant", type: "text", model: "",
    text: "Here it is:\n```js\nconst x = '<img src=x onerror=alert(1)>';\n```\nDone.",
    sendfileData: { name: "report.pdf", size: 2048, storagePath: "sendfiles/x", downloadURL: `${bed.origin}/x`, expireAt: "", downloaded: false, expired: false },
  }, ["time"]);
  await bed.rest.set("projects/older/messages/s1", {
    role: "status", type: "text", text: "Claude is thinking... You'll be notified when done.",
    steps: [{ text: "Reading files", done: true }, { text: "Editing main.ts", done: false }],
    todos: [{ content: "Write tests", status: "in_progress" }],
  }, ["time"]);
  await page.locator("#run-status .steps li.current", { hasText: "Editing main.ts" }).waitFor();
  await page.locator(".msg.assistant pre code", { hasText: "onerror" }).waitFor();
  assert.equal(await page.locator(".msg.assistant img").count(), 0);
  assert.equal(await page.locator(".msg.assistant a.file").getAttribute("href"), `${bed.origin}/x`);
  assert.equal(await page.locator("#stop-button").isVisible(), true);
  await shot(page, "phone-02-running");

  await page.click("#stop-button");
  await eventually(() => bed.rest.get("projects/older"), (p) => p?.stopRequested === true);
  await page.locator("#stop-button", { hasText: "Stopping…" }).waitFor();
  assert.deepEqual(phone.problems, []);
});

test("a phone sees a run's permission request and what holds the run up, answers it, and sees who answered", async () => {
  const r = bed.rest;
  await r.set("projects/asker", { userId: r.uid, name: "Asker", path: "/w/asker", createdAt: new Date(3000), processing: true });
  const asked = (summary) => ({ toolName: "Bash", summary, detail: `Clean up\n${summary}`, desktopId: "d1", createdAt: new Date(5000) });
  const request = (id, summary) => r.set(`projects/asker/permissionRequests/${id}`, { ...asked(summary), status: "pending" });
  await request("r1", "rm -rf build");
  // Message times are the cloud's own: the earlier answer first, then the run's status.
  await r.set("projects/asker/messages/a0", {
    role: "assistant", type: "text", text: "Earlier answer", model: "",
    runCost: { costUsd: 0.0421, inputTokens: 12345, outputTokens: 678, cacheReadTokens: 0 },
  }, ["time"]);
  await r.set("projects/asker/messages/s1", {
    role: "status", type: "text", text: "Claude is thinking...", steps: [], approvalsWaiting: 1,
    retry: { attempt: 3, maxRetries: 10, delayMs: 20000 },
    rateLimit: { status: "rejected", limitType: "five_hour", resetsAt: Math.floor(Date.now() / 1000) + 7200 + 300 },
  }, ["time"]);
  const phone = await openPhone(bed);
  const { page } = phone;
  await phoneOpen(phone, { id: "asker", name: "Asker" });
  const card = page.locator('#approvals .approval[data-request-id="r1"]');
  await card.locator(".approval-title", { hasText: /^Claude asks to use Bash\d\d:\d\d$/ }).waitFor();
  assert.equal(await card.locator(".approval-summary").textContent(), "rm -rf build");
  assert.equal(await card.locator(".approval-detail").textContent(), "Clean up\nrm -rf build");
  await page.locator("#run-status .run-line", { hasText: "Retrying: attempt 3 of 10, next in 20 s" }).waitFor();
  await page.locator("#run-status .run-line", { hasText: /^Rate limit reached \(5 hours\): Resets in 2h (4|5)m$/ }).waitFor();
  await page.locator(".msg.assistant .cost", { hasText: "Cost: $0.04 · 12.3k tokens in, 678 out" }).waitFor();
  await shot(page, "phone-03-request");

  await card.locator(".approval-allow-run").click();
  const answered = await eventually(() => r.get("projects/asker/permissionRequests/r1"), (d) => d?.status === "allowed");
  assert.equal(answered.allowToolForRun, true);
  assert.equal(answered.answeredBy.uid, r.uid);
  assert.equal(answered.answeredBy.deviceName, "Phone");
  assert.ok(answered.answeredAt instanceof Date, "a server time");
  await card.locator(".approval-outcome.allowed", { hasText: /^Allowed for this run by Phone at \d\d:\d\d$/ }).waitFor();
  assert.equal(await card.locator("button").count(), 0);

  // Answered first elsewhere (the desktop): the phone shows who, and offers no buttons any more.
  await request("r2", "git push --force");
  const second = page.locator('#approvals .approval[data-request-id="r2"]');
  await second.locator(".approval-deny").waitFor();
  await r.set("projects/asker/permissionRequests/r2", {
    ...asked("git push --force"), status: "denied", answeredBy: { uid: r.uid, deviceName: "Work desktop", desktopId: "d1" }, answeredAt: new Date(),
  });
  await second.locator(".approval-outcome.denied", { hasText: /^Denied by Work desktop at / }).waitFor();
  assert.equal(await second.locator("button").count(), 0);
  await shot(page, "phone-04-answered");
  assert.deepEqual(phone.problems, []);
});

test("a wrong password is answered on the sign-in form", async () => {
  const page = await (await phoneBrowser(bed)).newPage();
  await page.goto(`${bed.origin}/mobile/`);
  await page.fill("#signin-email", bed.email);
  await page.fill("#signin-password", "wrong-password-1");
  await page.click("#signin-button");
  await page.locator("#signin-error", { hasText: "Wrong email or password." }).waitFor();
  await shot(page, "phone-00-signin-error");
});
