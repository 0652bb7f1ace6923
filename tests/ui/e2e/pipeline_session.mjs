// A signed-in page with the pipeline's substitute for Claude Code in its fake host, on a real local
// cloud, plus a "phone": the same account over the cloud's REST interface. Shared by the pipeline walk
// and the intake latency benchmark.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { signIn } from "./account_steps.mjs";
import { createAccount, decodeFields } from "./cloud_rest.mjs";
import { kApiKey, kProjectId, launchChromium, startCloudAndPage } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const kDesktopId = "0b6c1f2e-8a4d-4c3b-9f1e-2d7a5c9e0f11";
const kDatabase = `projects/${kProjectId}/databases/(default)`;

/** A project document of this desktop, as the settings list would create it. */
export const projectDoc = (phone, name, folder, extra = {}) => ({ userId: phone.uid, name, path: folder, desktopId: kDesktopId, ...extra });

/**
 * `seed(phone)` writes what exists before the desktop signs in; `projectCount` is how many projects
 * the desktop then lists; `claudeMdSwitch` is the onboarding's CLAUDE.md answer (off unless given).
 */
export async function startPipelineSession({ seed, projectCount, claudeMdSwitch = false }) {
  const session = { consoleLines: [] };
  ({ cloud: session.cloud, server: session.server } = await startCloudAndPage({
    cloudBinary: process.env.VEXLO_CLOUD_BIN,
    fakeHost: { desktopId: kDesktopId },
    extraHostScript: await readFile(path.join(here, "pipeline_host.js"), "utf8"),
    autoVerify: true,
  }));
  const email = `pipeline.${Date.now()}@example.com`;
  const phone = await createAccount(session.cloud.origin, email, "pipe1ine-pass");
  session.phone = phone;
  await seed(phone);

  session.browser = await launchChromium();
  const context = await session.browser.newContext({ viewport: { width: 1100, height: 760 }, locale: "en-US" });
  const page = await context.newPage();
  session.page = page;
  page.on("console", (msg) => session.consoleLines.push(`${msg.type()}: ${msg.text()}`));
  page.on("pageerror", (err) => session.consoleLines.push(`pageerror: ${err.message}`));
  await page.goto(session.server.url);
  if (claudeMdSwitch) await page.evaluate(() => localStorage.setItem("vexlo_claudemd_pending", "true"));
  await signIn(page, phone);
  await page.locator("#dashboard-section.show").waitFor({ timeout: 30000 });
  // The badge may already say "Processing..." when a set-up run started: count the tabs instead.
  await page.locator(`#tab-bar .tab >> nth=${projectCount - 1}`).waitFor({ timeout: 15000 });

  /** Documents of a collection as plain values, ordered by `orderBy` when given. */
  session.list = async (parent, collectionId, orderBy) => {
    const res = await fetch(`${session.cloud.origin}/v1/${kDatabase}/documents/${parent}:runQuery?key=${kApiKey}`, {
      method: "POST",
      headers: { "content-type": "text/plain", authorization: `Bearer ${phone.idToken}` },
      body: JSON.stringify({
        structuredQuery: { from: [{ collectionId }], ...(orderBy ? { orderBy: [{ field: { fieldPath: orderBy }, direction: "ASCENDING" }] } : {}) },
      }),
    });
    assert.ok(res.ok, `runQuery ${parent}/${collectionId}: HTTP ${res.status}`);
    return (await res.json()).filter((r) => r.document).map((r) => ({ id: r.document.name.split("/").pop(), ...decodeFields(r.document.fields) }));
  };
  session.messages = (projectId) => session.list(`projects/${projectId}`, "messages", "time");
  session.runs = () => page.evaluate(() => window.__pipelineRuns.map((r) => ({ ...r })));
  session.close = async () => {
    await session.browser?.close();
    await session.server?.stop();
    await session.cloud?.stop();
  };
  return session;
}
