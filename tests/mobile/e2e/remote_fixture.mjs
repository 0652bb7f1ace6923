// The remote bridge's test bed, shared by the walk and the latency benchmark: the real program
// (headless, embedded local cloud, the substitute claude installed in its HOME), one account signed in
// on the desktop, projects written the way the desktop's project list writes them, a REST view of the
// cloud for assertions, and the phone client in Chromium at the cloud's /mobile/ address.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { spawnSync } from "node:child_process";
import { appEnvironment, launchApp, makeAppDirs } from "../../support/app_launcher.mjs";
import { installSubstituteClaude } from "../../support/claude_home.mjs";
import { signIn } from "../../ui/e2e/account_steps.mjs";
import { eventually as pollUntil } from "../../ui/e2e/harness.mjs";
import { chromium, repoRoot } from "../../support/playwright.mjs";

export const kProjectId = "vexlo-local";
const kApiKey = "local-api-key";
export const artifactsDir = path.join(repoRoot, "test-artifacts", "mobile");

export async function shot(page, name) {
  fs.mkdirSync(artifactsDir, { recursive: true });
  await page.screenshot({ path: path.join(artifactsDir, `${name}.png`) });
}

/** The walks' `eventually`, allowing the real program's round trips 20 s by default. */
export const eventually = (read, accept, timeoutMs = 20000, what = "condition") => pollUntil(read, accept, timeoutMs, what);

/** A HOME where Claude Code (the substitute) is installed and signed in; runs are recorded in `records`. */
function prepareHome(dirs, fakeClaude, scenarios) {
  installSubstituteClaude(dirs.home, fakeClaude);
  const scenarioDir = path.join(dirs.root, "scenarios");
  const records = path.join(dirs.root, "records");
  fs.mkdirSync(scenarioDir);
  fs.mkdirSync(records);
  for (const [name, steps] of Object.entries(scenarios)) {
    fs.writeFileSync(path.join(scenarioDir, `${name}.jsonl`), steps.map((s) => JSON.stringify(s)).join("\n") + "\n");
  }
  return { scenarioDir, records };
}

/** Firestore's REST value encoding, both ways. */
export function encode(v) {
  if (v === null) return { nullValue: null };
  if (typeof v === "boolean") return { booleanValue: v };
  if (typeof v === "number") return Number.isInteger(v) ? { integerValue: String(v) } : { doubleValue: v };
  if (typeof v === "string") return { stringValue: v };
  if (v instanceof Date) return { timestampValue: v.toISOString() };
  if (Array.isArray(v)) return { arrayValue: { values: v.map(encode) } };
  return { mapValue: { fields: Object.fromEntries(Object.entries(v).map(([k, x]) => [k, encode(x)])) } };
}
export function decode(v) {
  if (!v) return undefined;
  if ("nullValue" in v) return null;
  if ("booleanValue" in v) return v.booleanValue;
  if ("integerValue" in v) return Number(v.integerValue);
  if ("doubleValue" in v) return v.doubleValue;
  if ("stringValue" in v) return v.stringValue;
  if ("timestampValue" in v) return new Date(v.timestampValue);
  if ("arrayValue" in v) return (v.arrayValue.values ?? []).map(decode);
  if ("mapValue" in v) return decodeFields(v.mapValue.fields ?? {});
  return v;
}
const decodeFields = (fields) => Object.fromEntries(Object.entries(fields).map(([k, x]) => [k, decode(x)]));

/** The user's own REST client of the cloud: sign up or in, then read, query and write documents. */
export async function restUser(origin, email, password, { create = false } = {}) {
  const op = create ? "signUp" : "signInWithPassword";
  const res = await fetch(`${origin}/identitytoolkit.googleapis.com/v1/accounts:${op}?key=${kApiKey}`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ email, password, returnSecureToken: true }),
  });
  const account = await res.json();
  assert.ok(res.ok, `${op}: ${JSON.stringify(account)}`);
  const database = `projects/${kProjectId}/databases/(default)`;
  const name = (p) => `${database}/documents/${p}`;
  const call = async (url, body) => {
    const r = await fetch(`${origin}/v1/${url}?key=${kApiKey}`, {
      method: "POST",
      headers: { "content-type": "text/plain", authorization: `Bearer ${account.idToken}` },
      body: JSON.stringify(body),
    });
    const answer = await r.json();
    if (!r.ok) throw new Error(`${url}: ${JSON.stringify(answer)}`);
    return answer;
  };
  return {
    uid: account.localId,
    async get(docPath) {
      const [entry] = await call(`${database}/documents:batchGet`, { documents: [name(docPath)] });
      return entry?.found ? decodeFields(entry.found.fields ?? {}) : null;
    },
    /** Every document of a collection (`parent/collection`), oldest `time`/`createdAt` first. */
    async list(collectionPath, orderField = "time") {
      const cut = collectionPath.lastIndexOf("/");
      const parent = cut < 0 ? `${database}/documents` : name(collectionPath.slice(0, cut));
      const answer = await call(`${parent}:runQuery`, {
        structuredQuery: {
          from: [{ collectionId: collectionPath.slice(cut + 1) }],
          orderBy: [{ field: { fieldPath: orderField }, direction: "ASCENDING" }],
        },
      });
      return answer
        .filter((e) => e.document)
        .map((e) => ({ id: e.document.name.split("/").at(-1), ...decodeFields(e.document.fields ?? {}) }));
    },
    /** Creates or replaces a document; `serverTimes` names fields set to the server's time (message times must be). */
    async set(docPath, data, serverTimes = []) {
      const fields = Object.fromEntries(Object.entries(data).map(([k, v]) => [k, encode(v)]));
      const transforms = serverTimes.map((fieldPath) => ({ fieldPath, setToServerValue: "REQUEST_TIME" }));
      const write = { update: { name: name(docPath), fields }, ...(transforms.length ? { updateTransforms: transforms } : {}) };
      await call(`${database}/documents:commit`, { writes: [write] });
    },
    /** Changes only the given fields of a document (an update mask), as the SDK's updateDoc does. */
    async merge(docPath, data, serverTimes = []) {
      const fields = Object.fromEntries(Object.entries(data).map(([k, v]) => [k, encode(v)]));
      const transforms = serverTimes.map((fieldPath) => ({ fieldPath, setToServerValue: "REQUEST_TIME" }));
      const write = {
        update: { name: name(docPath), fields },
        updateMask: { fieldPaths: Object.keys(data) },
        ...(transforms.length ? { updateTransforms: transforms } : {}),
      };
      await call(`${database}/documents:commit`, { writes: [write] });
    },
    async remove(docPath) {
      await call(`${database}/documents:commit`, { writes: [{ delete: name(docPath) }] });
    },
    /** The names of the stored objects under `prefix` ("a/b/"), at every depth. */
    async objects(prefix) {
      const r = await fetch(`${origin}/v0/b/${kProjectId}.appspot.com/o?prefix=${encodeURIComponent(prefix)}`, {
        headers: { authorization: `Firebase ${account.idToken}` },
      });
      const answer = await r.json();
      if (!r.ok) throw new Error(`list ${prefix}: ${JSON.stringify(answer)}`);
      return (answer.items ?? []).map((item) => item.name);
    },
  };
}

/**
 * Starts the program with the substitute claude, signs a new account in on the desktop and returns the
 * bed. `scenarios`: name → steps; a prompt whose first word names one plays it. `env`: more variables
 * for the program (e.g. a substitute service's address).
 */
/**
 * The desktop program signed in on a fresh HOME. `args` go to the program; `origin` is where the test's
 * REST client reaches the cloud (default: the cloud the program names), and `createAccount: false`
 * signs in to an account that exists.
 */
export async function startBed({ scenarios = {}, email = `phone.${Date.now()}@example.com`, password = "ph0nepass1", env = {},
  args = [], origin = null, createAccount = true } = {}) {
  const appBinary = process.env.VEXLO_APP_BIN;
  const fakeClaude = process.env.VEXLO_FAKE_CLAUDE_BIN;
  assert.ok(appBinary && fakeClaude, "VEXLO_APP_BIN and VEXLO_FAKE_CLAUDE_BIN name the program and the substitute claude");
  const dirs = makeAppDirs("vexlo-remote-");
  const { scenarioDir, records } = prepareHome(dirs, fakeClaude, scenarios);
  const app = await launchApp({
    executable: appBinary,
    dirs,
    args,
    env: {
      LANG: "en_US.UTF-8",
      LANGUAGE: "en",
      FAKE_CLAUDE_SCENARIO_DIR: scenarioDir,
      FAKE_CLAUDE_RECORD: path.join(records, "run-%p.json"),
      ...env,
    },
  });
  const bed = { app, appBinary, dirs, records, email, password, browsers: [] };
  try {
    const match = /(?:Local cloud on |Cloud of your own: http:\/\/)127\.0\.0\.1:(\d+)/.exec(app.output());
    assert.ok(origin || match, `the program names its local cloud:\n${app.output()}`);
    bed.origin = origin ?? `http://127.0.0.1:${match[1]}`;
    bed.rest = await restUser(bed.origin, email, password, { create: createAccount });
    const page = app.page;
    // The first-run onboarding is its own walk's subject; this desktop has been through it.
    await signIn(page, { email, password }, { timeout: 30000 });
    await page.locator("#dashboard-section.show").waitFor({ timeout: 30000 });
    bed.desktopId = await eventually(
      () => page.evaluate(() => localStorage.getItem("vexlo_desktop_id")),
      Boolean,
      10000,
      "the desktop id",
    );
  } catch (err) {
    await shot(app.page, "desktop-00-start-failed").catch(() => {});
    await stopBed(bed);
    throw err;
  }
  return bed;
}

export async function stopBed(bed) {
  for (const b of bed.browsers ?? []) await b.close().catch(() => {});
  await bed.app?.stop();
  bed.dirs?.remove();
}

/**
 * Runs one host command as a script at the desktop would: `vexlo invoke NAME -` on the program's own
 * data folder, the arguments on standard input. Resolves with the command's value.
 */
export function invokeHost(bed, command, args) {
  const out = spawnSync(bed.appBinary, ["invoke", command, "-"], {
    env: appEnvironment(bed.dirs),
    input: JSON.stringify(args),
    encoding: "utf8",
    timeout: 30000,
  });
  const last = out.stdout.trim().split("\n").at(-1) ?? "";
  const answer = last ? JSON.parse(last) : {};
  assert.ok("ok" in answer, `vexlo invoke ${command}: ${out.stdout}${out.stderr}`);
  return answer.ok;
}

let projectCount = 0;
/**
 * A project of this desktop on a fresh folder (or `folder`), as the desktop's project list adds it: the
 * folder recorded as served here first (what adding it at the desktop does), then the document.
 */
export async function addProject(bed, name, { id = `p${Date.now().toString(36)}${projectCount++}`, folder, fields = {}, adopt = true } = {}) {
  const dir = folder ?? path.join(bed.dirs.home, "work", name.replace(/\W+/g, "-"));
  fs.mkdirSync(dir, { recursive: true });
  if (adopt) invokeHost(bed, "adopt_project", { projectId: id, path: dir });
  await bed.rest.set(`projects/${id}`, {
    userId: bed.rest.uid,
    name,
    path: dir,
    desktopId: bed.desktopId,
    createdAt: new Date(),
    claudemdSetupDone: true,
    ...fields,
  });
  return { id, name, path: dir };
}

/**
 * Waits until the desktop has taken in the project's conversation: after its first snapshot the desktop
 * writes the conversation size, and only messages written after that are new to it.
 */
export async function listening(bed, project) {
  await eventually(
    () => bed.rest.get(`projects/${project.id}`),
    (d) => typeof d?.charCount === "number",
    30000,
    `the desktop listening to ${project.name}`,
  );
}

/** The runs of the substitute so far: { args, cwd, prompt, pid, startedMs }, oldest first. */
export function runs(bed) {
  return fs
    .readdirSync(bed.records)
    .filter((f) => f.endsWith(".json"))
    .map((f) => {
      const file = path.join(bed.records, f);
      return { ...JSON.parse(fs.readFileSync(file, "utf8")), startedMs: fs.statSync(file).mtimeMs };
    })
    .sort((a, b) => a.startedMs - b.startedMs);
}
export const runsOf = (bed, prompt) => runs(bed).filter((r) => r.prompt === prompt);

/** A phone-sized browser context (Chromium, closed with the bed). */
export async function phoneBrowser(bed) {
  const browser = await chromium.launch({
    executablePath: process.env.VEXLO_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--lang=en-US"],
  });
  bed.browsers.push(browser);
  return browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
}

/**
 * A phone: Chromium at a phone's size on the cloud's /mobile/ address (or `url`), signed in as `account`
 * (else the bed's), ready when `ready` shows.
 */
export async function openPhone(bed, account = bed, { url = `${bed.origin}/mobile/`, ready = "#project-list" } = {}) {
  const context = await phoneBrowser(bed);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(String(e)));
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(m.text());
  });
  await page.goto(url);
  await page.locator("#signin-email").waitFor();
  await page.fill("#signin-email", account.email);
  await page.fill("#signin-password", account.password);
  await page.click("#signin-button");
  await page.locator(ready).waitFor();
  return { page, problems };
}

/** Opens a project on the phone and waits for its conversation. */
export async function phoneOpen(phone, project) {
  await phone.page.goto(`${phone.page.url().split("#")[0]}#/p/${encodeURIComponent(project.id)}`);
  await phone.page.locator(".top-bar h1", { hasText: project.name }).waitFor();
}

export async function phoneSend(phone, text) {
  await phone.page.fill("#prompt-input", text);
  await phone.page.click("#send-button");
  await phone.page.locator(".msg.user", { hasText: text }).last().waitFor();
  await eventually(() => phone.page.inputValue("#prompt-input"), (v) => v === "", 10000, "the composer emptied");
}
