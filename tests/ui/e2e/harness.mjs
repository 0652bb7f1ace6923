// Page-level test fixtures: the local cloud, a loopback server for ui/dist with a fake host bridge,
// and Debian's Chromium driven by Playwright. Everything binds 127.0.0.1 and is stopped by the caller.
import { spawn, spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdir, mkdtemp, readFile, rm } from "node:fs/promises";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { freePort } from "../../support/app_launcher.mjs";
import { eventually } from "../../support/eventually.mjs";
import { importPageModule } from "../../support/page_module.mjs";

export { eventually, freePort };

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../../..");
export const uiDir = path.join(repoRoot, "ui");
export const artifactsDir = path.join(repoRoot, "test-artifacts", "ui");
export const kProjectId = "vexlo-local";
export const kApiKey = "local-api-key";
// The fake host's program version: a fixture of its own, so no walk names a release of the build.
export const kFakeHostVersion = "4.5.6";
// The page's own tools (Playwright, esbuild) come from ui/node_modules.
const uiRequire = createRequire(path.join(uiDir, "package.json"));


async function waitForHttp(url, timeoutMs) {
  const end = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < end) {
    try {
      await fetch(url);
      return;
    } catch (err) {
      lastError = err;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  throw new Error(`nothing answered at ${url}: ${lastError}`);
}

/** The cloud's pending e-mail codes; the listing needs the hex of the data folder's admin secret. */
export async function listOobCodes(port, cloudDataDir) {
  const secret = (await readFile(path.join(cloudDataDir, "admin-secret"))).toString("hex");
  const res = await fetch(`http://127.0.0.1:${port}/emulator/v1/projects/${kProjectId}/oobCodes`, {
    headers: { Authorization: `Bearer ${secret}` },
  });
  if (!res.ok) throw new Error(`oobCodes: HTTP ${res.status}`);
  return (await res.json()).oobCodes ?? [];
}

/** Starts `vexlo-cloud` on a free port with a fresh data folder. */
export async function startLocalCloud({ binary, port, allowOrigin, autoVerify = false }) {
  const dataDir = await mkdtemp(path.join(tmpdir(), "vexlo-ui-cloud-"));
  const args = ["--port", String(port), "--data", dataDir, "--project", kProjectId];
  if (allowOrigin) args.push("--allow-origin", allowOrigin);
  if (autoVerify) args.push("--auto-verify");
  const child = spawn(binary, args, { stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  child.stdout.on("data", (d) => (log += d));
  child.stderr.on("data", (d) => (log += d));
  const exited = new Promise((resolve) => child.once("exit", resolve));
  try {
    await Promise.race([
      waitForHttp(`http://127.0.0.1:${port}/`, 15000),
      exited.then((code) => {
        throw new Error(`vexlo-cloud exited (${code}): ${log}`);
      }),
    ]);
  } catch (err) {
    child.kill("SIGKILL");
    await rm(dataDir, { recursive: true, force: true });
    throw err;
  }
  return {
    port,
    origin: `http://127.0.0.1:${port}`,
    log: () => log,
    async oobCodes() {
      return listOobCodes(port, dataDir);
    },
    async stop() {
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        const timer = setTimeout(() => child.kill("SIGKILL"), 3000);
        await exited;
        clearTimeout(timer);
      }
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}

const kTypes = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json" };

/**
 * Serves ui/dist under the host's content security policy; /qwebchannel.js is the fake host with the
 * given configuration, followed by `extraHostScript` (a suite's own commands).
 */
export async function startPageServer({ cloudOrigin, fakeHost, extraHostScript = "" }) {
  // A private build, so the test never races the host's ui/dist.
  const dist = await mkdtemp(path.join(tmpdir(), "vexlo-ui-dist-"));
  const build = spawnSync(process.execPath, [path.join(uiDir, "build.mjs"), `--outdir=${dist}`], { encoding: "utf8" });
  if (build.status !== 0) throw new Error(`page build failed: ${build.stderr}`);
  const fake = await readFile(path.join(here, "fake_host.js"), "utf8");
  const csp = [
    "default-src 'self'",
    "script-src 'self'",
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data: blob:",
    `connect-src 'self' ${cloudOrigin}`,
  ].join("; ");
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    if (url.pathname === "/qwebchannel.js") {
      res.writeHead(200, { "content-type": "text/javascript" });
      res.end(`window.__VEXLO_FAKE_HOST__ = ${JSON.stringify({ version: kFakeHostVersion, ...fakeHost })};\n${fake}\n${extraHostScript}`);
      return;
    }
    const rel = url.pathname === "/" ? "index.html" : url.pathname.slice(1);
    const file = path.resolve(dist, rel);
    if (!file.startsWith(dist + path.sep)) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { "content-type": kTypes[path.extname(file)] ?? "application/octet-stream", "content-security-policy": csp });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    origin: `http://127.0.0.1:${port}`,
    async stop() {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      await rm(dist, { recursive: true, force: true });
    },
  };
}

/**
 * The usual pair of a page walk: the page server whose fake host points the page at a local cloud on a
 * free port, and that cloud, accepting the page's origin. `fakeHost` adds to the host's configuration
 * (its `cloud` is filled in); the caller stops both.
 */
export async function startCloudAndPage({ cloudBinary, fakeHost = {}, extraHostScript = "", autoVerify = false }) {
  if (!cloudBinary) throw new Error("VEXLO_CLOUD_BIN names the local cloud executable");
  const port = await freePort();
  const server = await startPageServer({
    cloudOrigin: `http://127.0.0.1:${port}`,
    fakeHost: { cloud: { mode: "emulator", host: "127.0.0.1", port, projectId: kProjectId, apiKey: kApiKey }, ...fakeHost },
    extraHostScript,
  });
  try {
    const cloud = await startLocalCloud({ binary: cloudBinary, port, allowOrigin: server.origin, autoVerify });
    return { cloud, server };
  } catch (err) {
    await server.stop();
    throw err;
  }
}

/** The arguments of every call of the host command `name` that the fake host recorded, in order. */
export const hostCalls = (page, name) =>
  page.evaluate((n) => window.__vexloHostCalls.filter((c) => c.name === n).map((c) => c.args), name);

/**
 * Merges `patch` into a suite's own fake host state, kept in sessionStorage under `key` so that it
 * survives the page's reloads.
 */
export const patchHostState = (page, key, patch) =>
  page.evaluate(
    ([k, p]) => sessionStorage.setItem(k, JSON.stringify({ ...JSON.parse(sessionStorage.getItem(k) || "{}"), ...p })),
    [key, patch],
  );

export async function launchChromium() {
  const { chromium } = uiRequire("playwright-core");
  return chromium.launch({
    executablePath: process.env.VEXLO_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--lang=en-US"],
  });
}

export async function screenshot(page, name) {
  await mkdir(artifactsDir, { recursive: true });
  await page.screenshot({ path: path.join(artifactsDir, `${name}.png`) });
}

/** The page's text tables, compiled from their TypeScript source. */
export async function loadTable(lang) {
  return (await importPageModule(`i18n/${lang}.ts`))[lang];
}

/**
 * Another client of the same user, over the REST interface: signs in, then reads documents and
 * updates fields. Paths may hold "{uid}" for the user's id.
 */
export async function restClient(cloudOrigin, { email, password }) {
  const signIn = await fetch(
    `${cloudOrigin}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=${kApiKey}`,
    { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ email, password, returnSecureToken: true }) },
  );
  const account = await signIn.json();
  if (!signIn.ok) throw new Error(`sign-in for the REST client failed: ${JSON.stringify(account)}`);
  const database = `projects/${kProjectId}/databases/(default)`;
  const nameOf = (docPath) => `${database}/documents/${docPath.replaceAll("{uid}", account.localId)}`;
  const call = async (method, body) => {
    const res = await fetch(`${cloudOrigin}/v1/${database}/documents:${method}?key=${kApiKey}`, {
      method: "POST",
      headers: { "content-type": "text/plain", authorization: `Bearer ${account.idToken}` },
      body: JSON.stringify(body),
    });
    const answer = await res.json();
    if (!res.ok) throw new Error(`${method} failed: ${JSON.stringify(answer)}`);
    return answer;
  };
  return {
    uid: account.localId,
    /** The document's fields in Firestore's value encoding, or null when it does not exist. */
    async read(docPath) {
      const [entry] = await call("batchGet", { documents: [nameOf(docPath)] });
      return entry?.found?.fields ?? null;
    },
    /** Sets the named (dotted) fields only, as a merge. */
    async update(docPath, fields, fieldPaths) {
      await call("commit", { writes: [{ update: { name: nameOf(docPath), fields }, updateMask: { fieldPaths } }] });
    },
  };
}
