// The cloud with its network listener on, reached through a private, non-loopback address over TLS:
// the phone client in Chromium trusting only this install's authority (added to the browser's own
// certificate store, never by ignoring errors) signs in, sends a prompt, sees the answer and sends a
// file; what the network may not have: plain HTTP, a client that does not trust the authority, the
// emulator's endpoints, sign-up, unlimited password guesses. The test stands in for the desktop over
// loopback, as the desktop talks to its embedded cloud; at the end a real desktop uses this cloud as one
// of its own, over TLS on the network address, trusting it by the fingerprint the cloud printed.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { freePort } from "../../support/app_launcher.mjs";
import { eventually } from "../../support/eventually.mjs";
import { chromium } from "../../support/playwright.mjs";
import { addProject, listening, restUser, shot, startBed, stopBed } from "../../mobile/e2e/remote_fixture.mjs";

const cloudBinary = process.env.VEXLO_CLOUD_BIN;
const siteDir = process.env.VEXLO_MOBILE_DIST;
const address = process.env.VEXLO_NETWORK_ADDRESS;
// Where the desktop reaches the cloud: a cloud of your own is named by a host name or IPv4 address.
const desktopAddress = process.env.VEXLO_DESKTOP_ADDRESS;
const hostOf = (a) => (a.includes(":") ? `[${a}]` : a);
const artifacts = path.resolve(import.meta.dirname, "../../../test-artifacts/localcloud");
const bed = { email: `owner.${Date.now()}@example.com`, password: "0wnerpass", log: "" };

async function startCloud() {
  const child = spawn(
    cloudBinary,
    ["--port", String(bed.port), "--data", bed.dataDir, "--auto-verify", "--mobile", siteDir, "--lan",
      "--lan-limit", "sign-in=1/10"],
    { stdio: ["ignore", "pipe", "pipe"] },
  );
  let log = "";
  child.stdout.on("data", (d) => (log += d));
  child.stderr.on("data", (d) => (bed.log += d));
  const line = await eventually(() => log, (l) => l.includes("trust SHA-256"), 15000, "the cloud's network lines");
  const urlOf = (a) => [...line.matchAll(/network: (https:\/\/\S+)/g)].map((m) => m[1]).find((u) => u.includes(`//${hostOf(a)}:`));
  const url = urlOf(address);
  assert.ok(url, `the cloud serves ${address}: ${line}`);
  return { child, url, urlOf, fingerprint: /trust SHA-256 (\S+)/.exec(line)[1], log: () => log };
}

/** One HTTPS request with Node's own TLS; `ca` trusts just that authority, none: the public ones. */
function httpsRequest(url, { method = "GET", body, headers = {}, ca } = {}) {
  return new Promise((resolve, reject) => {
    const req = https.request(url, { method, headers, ca }, (res) => {
      let text = "";
      res.on("data", (d) => (text += d));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, text }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

before(async () => {
  assert.ok(cloudBinary && siteDir && address, "VEXLO_CLOUD_BIN, VEXLO_MOBILE_DIST and VEXLO_NETWORK_ADDRESS");
  fs.mkdirSync(artifacts, { recursive: true });
  bed.dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "vexlo-network-"));
  bed.port = await freePort();
  bed.cloud = await startCloud();
  bed.ca = fs.readFileSync(path.join(bed.dataDir, "lan-authority.pem"), "utf8");
  // The desktop's account, made on loopback, where sign-up is open.
  bed.rest = await restUser(`http://127.0.0.1:${bed.port}`, bed.email, bed.password, { create: true });
});

after(async () => {
  if (bed.desktop) await stopBed(bed.desktop);
  await bed.browser?.close().catch(() => {});
  bed.cloud?.child.kill("SIGTERM");
  fs.rmSync(bed.dataDir, { recursive: true, force: true });
  if (bed.home) fs.rmSync(bed.home, { recursive: true, force: true });
});

test("a phone trusting only the authority drives the cloud over TLS", async () => {
  // A browser profile whose certificate store holds this install's authority as a root.
  bed.home = fs.mkdtempSync(path.join(os.tmpdir(), "vexlo-network-home-"));
  const nssdb = `sql:${path.join(bed.home, ".pki", "nssdb")}`;
  fs.mkdirSync(path.join(bed.home, ".pki", "nssdb"), { recursive: true });
  execFileSync("certutil", ["-N", "-d", nssdb, "--empty-password"]);
  execFileSync("certutil", ["-A", "-d", nssdb, "-n", "vexlo local authority", "-t", "C,,", "-i",
    path.join(bed.dataDir, "lan-authority.pem")]);
  bed.browser = await chromium.launch({
    executablePath: process.env.VEXLO_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--lang=en-US"],
    env: { ...process.env, HOME: bed.home },
  });
  const context = await bed.browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(String(e)));
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));

  await bed.rest.set("projects/home", { userId: bed.rest.uid, name: "Home", path: "/w/home", createdAt: new Date(1000) });
  await page.goto(`${bed.cloud.url}mobile/`);
  await page.fill("#signin-email", bed.email);
  await page.fill("#signin-password", bed.password);
  await page.click("#signin-button");
  await page.locator(".project", { hasText: "Home" }).waitFor();

  await page.goto(`${page.url().split("#")[0]}#/p/home`);
  await page.locator(".top-bar h1", { hasText: "Home" }).waitFor();
  await page.fill("#prompt-input", "hello over the network");
  await page.click("#send-button");
  const sent = await eventually(() => bed.rest.list("projects/home/messages"), (m) => m.length === 1, 20000, "the prompt");
  assert.equal(sent[0].text, "hello over the network");
  await bed.rest.set("projects/home/messages/a1", { role: "assistant", type: "text", model: "", text: "Answer from the desktop" },
    ["time"]);
  await page.locator(".msg.assistant", { hasText: "Answer from the desktop" }).waitFor();

  await page.setInputFiles("#file-input", { name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("over tls") });
  await page.locator("#staged-file", { hasText: "notes.txt" }).waitFor();
  await page.fill("#prompt-input", "with a file");
  await page.click("#send-button");
  const withFile = await eventually(() => bed.rest.list("projects/home/messages"), (m) => m.some((x) => x.type === "file"),
    20000, "the file message");
  const file = withFile.find((x) => x.type === "file");
  const signedIn = await (await fetch(`http://127.0.0.1:${bed.port}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=k`, {
    method: "POST", headers: { "content-type": "application/json" },
    body: JSON.stringify({ email: bed.email, password: bed.password, returnSecureToken: true }) })).json();
  const object = await fetch(`http://127.0.0.1:${bed.port}/v0/b/vexlo-local.appspot.com/o/${encodeURIComponent(file.storagePath)}?alt=media`,
    { headers: { authorization: `Firebase ${signedIn.idToken}` } });
  assert.equal(object.status, 200);
  assert.equal(await object.text(), "over tls");
  await page.screenshot({ path: path.join(artifacts, "network-phone.png") });
  assert.deepEqual(problems, []);
});

test("the network gets TLS only, from clients that trust the authority, without the emulator or sign-up", async () => {
  const { url } = bed.cloud;
  const networkPort = Number(new URL(url).port);
  // Plain HTTP: not on the TLS port, and the loopback port is not on this address at all.
  for (const port of [networkPort, bed.port]) {
    await assert.rejects(new Promise((resolve, reject) => {
      http.get(`http://${hostOf(address)}:${port}/mobile/`, (res) => resolve(res.statusCode)).on("error", reject);
    }), undefined, `plain HTTP on ${address}:${port}`);
  }
  await assert.rejects(httpsRequest(`${url}mobile/`), (e) => /certificate|self.signed|issuer/i.test(`${e.code} ${e.message}`));
  assert.equal((await httpsRequest(`${url}mobile/`, { ca: bed.ca })).status, 200);

  const secret = fs.readFileSync(path.join(bed.dataDir, "admin-secret")).toString("hex");
  const codes = await httpsRequest(`${url}emulator/v1/projects/vexlo-local/oobCodes`, {
    ca: bed.ca, headers: { authorization: `Bearer ${secret}` } });
  assert.equal(codes.status, 404);
  const loopbackCodes = await fetch(`http://127.0.0.1:${bed.port}/emulator/v1/projects/vexlo-local/oobCodes`,
    { headers: { authorization: `Bearer ${secret}` } });
  assert.equal(loopbackCodes.status, 200);

  const accounts = (op, body) => httpsRequest(`${url}identitytoolkit.googleapis.com/v1/accounts:${op}?key=k`, {
    method: "POST", ca: bed.ca, headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
  const signUp = await accounts("signUp", { email: "stranger@example.com", password: "strang3r" });
  assert.equal(signUp.status, 400);
  assert.match(signUp.text, /ADMIN_ONLY_OPERATION/);

  // Twenty wrong passwords in a row meet a 429; the right one works once the wait is over. One try per
  // 10 s: longer than a password hash takes on a loaded machine, so the budget runs out however slowly
  // the tries come.
  const answers = [];
  for (let i = 0; i < 20; i++) answers.push(await accounts("signInWithPassword", { email: bed.email, password: `wrong${i}` }));
  assert.ok(answers.some((a) => a.status === 429), answers.map((a) => a.status).join(" "));
  const refused = await accounts("signInWithPassword", { email: bed.email, password: bed.password });
  assert.equal(refused.status, 429);
  const wait = Number(refused.headers["retry-after"]);
  assert.ok(wait >= 1 && wait <= 10, `Retry-After ${wait}`);
  await new Promise((r) => setTimeout(r, wait * 1000));
  assert.equal((await accounts("signInWithPassword", { email: bed.email, password: bed.password })).status, 200);
  assert.equal(bed.log.match(/Refusing sign-in requests from/g)?.length, 1, bed.log);
});

test("the network port and the authority stay the same across a restart", async () => {
  const before = bed.cloud;
  before.child.kill("SIGTERM");
  await new Promise((r) => before.child.once("exit", r));
  bed.cloud = await startCloud();
  assert.equal(bed.cloud.url, before.url);
  assert.equal(bed.cloud.fingerprint, before.fingerprint);
  assert.equal((await httpsRequest(`${bed.cloud.url}mobile/`, { ca: bed.ca })).status, 200);
});

test("a desktop with --cloud and the printed fingerprint signs in and works over TLS", { skip: !process.env.VEXLO_APP_BIN || !desktopAddress }, async () => {
  // After the restart above, so the sign-in budget of the network address is fresh.
  // What vexlo-cloud tells to give a desktop, as it prints it.
  const line = bed.cloud.log().split("\n").find((l) => l.includes(`desktops: vexlo --cloud https://${desktopAddress}:`));
  assert.ok(line, `a desktop line for ${desktopAddress}: ${bed.cloud.log()}`);
  const args = line.split("vexlo ")[1].trim().split(/\s+/);
  const origin = args[1];
  assert.deepEqual(args, ["--cloud", origin, "--cloud-fingerprint", bed.cloud.fingerprint]);
  bed.desktop = await startBed({
    email: bed.email,
    password: bed.password,
    args,
    origin: `http://127.0.0.1:${bed.port}`,
    createAccount: false,
  });
  const desktop = bed.desktop;
  assert.match(desktop.app.output(), new RegExp(`Cloud of your own: ${origin.replace(/[[\]]/g, "\\$&")} \\(trusted by its SHA-256`));
  // Its listeners and writes go through the same connection: a project added elsewhere is taken in.
  const project = await addProject(desktop, "Over TLS");
  await listening(desktop, project);
  await shot(desktop.app.page, "desktop-own-cloud");
  assert.doesNotMatch(desktop.app.output(), /Certificate error|does not verify/);
});
