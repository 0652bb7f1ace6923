// The phone client as people use it, against vexlo-cloud alone (the answers written as the desktop
// writes them): formatted answers with code, tools and a diff; a question answered with a tap; pins;
// a new message that leaves the others' elements alone; the user's language; labels and contrast
// (axe-core on the main screens in both colour schemes); pull to refresh; how long ago an offline
// desktop was seen. Phone profiles: a small iPhone and a mid Android, touch, dark and light. One cloud
// for every case.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { chromium } from "../../support/playwright.mjs";
import { freePort } from "../../support/app_launcher.mjs";
import { assertAccessible } from "../../ui/e2e/a11y.mjs";
import { eventually, restUser, shot } from "./remote_fixture.mjs";
import { makeSubscriptionKeys, startPushService } from "./push_service.mjs";

const cloudBinary = process.env.VEXLO_CLOUD_BIN;
const siteDir = process.env.VEXLO_MOBILE_DIST;
const appBinary = process.env.VEXLO_APP_BIN;
const withSecretService = path.resolve("tests/provisioning/with_secret_service.sh");
const bed = { email: `walk.${Date.now()}@example.com`, password: "w4lkphone", browser: null };
let cloud;
let dataDir;

const kProfiles = {
  smallIphone: { viewport: { width: 375, height: 667 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
    userAgent: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Mobile/15E148 Safari/604.1" },
  midAndroid: { viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true,
    userAgent: "Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36" },
};

const kAnswer = [
  "## What changed",
  "",
  "The parser now **keeps** the last line. Steps:",
  "",
  "1. Read the *input* in chunks",
  "2. Split on `\\n` and keep the rest",
  "",
  "```ts",
  "export function lines(buffer: string): { done: string[]; rest: string } {",
  "  const parts = buffer.split(\"\\n\");",
  "  const rest = parts.pop() ?? \"\";",
  "  return { done: parts, rest };",
  "}",
  "```",
  "",
  "```diff",
  "- const parts = buffer.split(\"\\n\");",
  "+ const parts = buffer.split(/\\r?\\n/);",
  "```",
  "",
  "> Tested with `npm test`: 42 passing.",
  "",
  "<img src=x onerror=\"window.__owned = true\"> <script>window.__owned = true</script>",
].join("\n");

/**
 * The desktop's sender as `vexlo invoke` runs it, in a keyring of its own (the VAPID key is a secret of
 * the credential store), allowed a loopback push service by the harness alone.
 */
async function sendFromDesktop(args) {
  const child = spawn(withSecretService, [appBinary, "invoke", "push_send_notice", "-"], {
    env: { ...process.env, VEXLO_TEST_PUSH_LOOPBACK: "1" },
    stdio: ["pipe", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  child.stdout.on("data", (d) => (out += d));
  child.stderr.on("data", (d) => (err += d));
  child.stdin.end(JSON.stringify(args));
  const code = await new Promise((resolve) => child.on("close", resolve));
  assert.equal(code, 0, `vexlo invoke push_send_notice: ${out} ${err}`);
  return JSON.parse(out.trim().split("\n").pop()).ok;
}

before(async () => {
  assert.ok(cloudBinary && siteDir && appBinary, "VEXLO_CLOUD_BIN, VEXLO_MOBILE_DIST and VEXLO_APP_BIN name the cloud, the built client and the program");
  dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "vexlo-phone-walk-"));
  const port = await freePort();
  cloud = spawn(cloudBinary, ["--port", String(port), "--data", dataDir, "--auto-verify", "--mobile", siteDir], { stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  cloud.stdout.on("data", (d) => (log += d));
  cloud.stderr.on("data", (d) => (log += d));
  await eventually(() => log, (l) => l.includes("/mobile/"), 15000, `the cloud to start: ${log}`);
  bed.origin = `http://127.0.0.1:${port}`;
  bed.rest = await restUser(bed.origin, bed.email, bed.password, { create: true });
  bed.browser = await chromium.launch({
    executablePath: process.env.VEXLO_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu"],
  });
  await bed.rest.set("projects/parser", { userId: bed.rest.uid, name: "parser", path: "", createdAt: new Date(1000) });
  await bed.rest.set("projects/parser/messages/u1", { role: "user", type: "text", text: "Fix the line splitting, please." }, ["time"]);
  await bed.rest.set("projects/parser/messages/a1", {
    role: "assistant", type: "text", model: "", text: kAnswer,
    tools: [
      { tool: "Read", detail: "src/lines.ts", diff: [] },
      { tool: "Edit", detail: "src/lines.ts", diff: [{ kind: "old", text: "const parts = buffer.split(\"\\n\");" }, { kind: "new", text: "const parts = buffer.split(/\\r?\\n/);" }] },
      { tool: "Bash", detail: "npm test", diff: [] },
    ],
    questions: [{ question: "Also handle a lone \\r (old Mac files)?", options: [{ label: "Yes, handle it", description: "Split on \\r too" }, { label: "No", description: "" }] }],
    sendfileData: { name: "app-debug.apk", size: 5_242_880, storagePath: "sendfiles/x", downloadURL: `${bed.origin}/x`, expireAt: "", downloaded: false, expired: false },
  }, ["time"]);
  await bed.rest.set(`users/${bed.rest.uid}/desktops/d1`, { name: "Workstation", os: "linux", version: "1.0.107" }, ["lastSeen"]);
  // A laptop whose beats stopped five minutes ago.
  await bed.rest.set(`users/${bed.rest.uid}/desktops/d2`, { name: "Laptop", os: "darwin", version: "1.0.107", lastSeen: new Date(Date.now() - 5 * 60_000 - 5_000) });
  // A team project this user leads, with the owner's message and an answer of the desktop.
  await bed.rest.set("projects/crew", {
    userId: bed.rest.uid, name: "crew", path: "", createdAt: new Date(2000), teamMode: true, teamOwnerUid: bed.rest.uid,
    members: [bed.rest.uid], memberNames: { [bed.rest.uid]: "Walker" }, maxMembers: 5, inviteCode: "WALK42",
  });
  await bed.rest.set("projects/crew/messages/c1", { role: "user", type: "text", text: "Can we ship on Friday?", senderUid: bed.rest.uid, senderName: "Walker", readBy: [bed.rest.uid] }, ["time"]);
  await bed.rest.set("projects/crew/messages/c2", { role: "assistant", type: "text", text: "Yes: **all checks pass**.\n\n```bash\nnpm test\n```", source: "desktop" }, ["time"]);
  await bed.rest.set(`users/${bed.rest.uid}/settings/usageData`, { five_hour: { utilization: 42.4, resets_at: null }, error: null });
  await bed.rest.set("projects/parser/pins/p1", { type: "LINK", content: "https://example.com/docs", description: "API docs", createdAt: new Date(1), state: "kept" });
  await bed.rest.set("projects/parser/pins/p2", { type: "BUILD", content: `${bed.origin}/x`, description: "debug", createdAt: new Date(2), state: "kept" });
  await bed.rest.set("projects/parser/pins/p3", { type: "NOTE", content: "Release on Fridays", description: "", createdAt: new Date(3), state: "proposed" });
});

after(async () => {
  await bed.browser?.close().catch(() => {});
  cloud?.kill("SIGTERM");
  fs.rmSync(dataDir, { recursive: true, force: true });
});

async function signedIn({ profile, scheme, locale = "en-US" }) {
  const context = await bed.browser.newContext({ ...kProfiles[profile], colorScheme: scheme, locale });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(String(e)));
  await page.goto(`${bed.origin}/mobile/`);
  await page.locator("#signin-email").fill(bed.email);
  await page.locator("#signin-password").fill(bed.password);
  await page.locator("#signin-button").tap();
  await page.locator("#project-list .project").first().waitFor();
  return { context, page, problems };
}

/** axe-core's WCAG A and AA checks over the screen in the scheme it is shown in, then in the other one. */
async function accessibleInBothSchemes(page, label, scheme) {
  const other = scheme === "dark" ? "light" : "dark";
  await assertAccessible(page, `${label} (${scheme})`);
  await page.emulateMedia({ colorScheme: other });
  await assertAccessible(page, `${label} (${other})`);
  await page.emulateMedia({ colorScheme: scheme });
}

/**
 * A finger pulling `selector` down from near its top, through the browser's touch input; the pull is
 * held until the returned function lets go.
 */
async function pullDown(page, selector) {
  const box = await page.locator(selector).boundingBox();
  const cdp = await page.context().newCDPSession(page);
  const x = box.x + box.width / 2;
  const y = box.y + 10;
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
  for (let step = 1; step <= 10; step++) await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x, y: y + step * 22 }] });
  return async () => {
    await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    await cdp.detach();
  };
}

/** Whether a top bar's title shows all of its text. */
function titleCut(page) {
  return page.evaluate(() => {
    const h = document.querySelector(".top-bar h1");
    return h.scrollWidth > h.clientWidth;
  });
}

/** Controls a screen reader cannot name: no text, no label, no aria-label. */
function unnamedControls(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll("button, a[href], input:not([type=hidden]), textarea, select, summary")]
      .filter((e) => e.getClientRects().length > 0)
      .filter((e) => !(e.getAttribute("aria-label") || e.textContent.trim() || e.labels?.length || e.getAttribute("title")))
      .map((e) => e.outerHTML.slice(0, 80)),
  );
}

/** Visible controls smaller than a fingertip (44 px either way). */
function smallTargets(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll("button, a[href], select, summary")]
      .map((e) => [e, e.getBoundingClientRect()])
      .filter(([, r]) => r.width > 0 && (r.width < 44 || r.height < 44))
      .map(([e, r]) => `${e.outerHTML.slice(0, 60)} ${Math.round(r.width)}x${Math.round(r.height)}`),
  );
}

for (const [profile, scheme] of [["smallIphone", "dark"], ["midAndroid", "light"]]) {
  test(`${profile}, ${scheme}: a long formatted answer with code, tools and a diff; a question answered with a tap`, async () => {
    const { context, page, problems } = await signedIn({ profile, scheme });
    // The projects screen says whether each desktop is there, since when one is not, and how much of the
    // usage is left; its title stands whole beside or above its actions.
    await page.locator('#desktop-strip [data-desktop="d1"] .badge.online').waitFor();
    await page.locator('#desktop-strip [data-desktop="d2"] .badge.offline', { hasText: /^Last seen [56] min ago$/ }).waitFor();
    await page.locator("#usage-line", { hasText: "5 hours 42%" }).waitFor();
    assert.equal(await titleCut(page), false, "the projects title is whole");
    await accessibleInBothSchemes(page, "projects", scheme);
    await shot(page, `phone-walk-${profile}-${scheme}-00-projects`);
    if (profile === "smallIphone") {
      const size = page.viewportSize();
      await page.setViewportSize({ width: 320, height: 568 });
      assert.equal(await titleCut(page), false, "the projects title is whole at 320 px");
      await shot(page, `phone-walk-${profile}-${scheme}-00-projects-320`);
      await page.setViewportSize(size);
      // Pulled down from the top, the list shows the mark to let go at, then reads itself again.
      const letGo = await pullDown(page, "#project-list");
      await page.locator(".pull-indicator[data-state=armed]", { hasText: "Release to refresh" }).waitFor();
      await shot(page, `phone-walk-${profile}-${scheme}-00-projects-pull`);
      await letGo();
      await page.locator(".pull-indicator[data-state=done]", { hasText: "Up to date" }).waitFor();
      await page.locator('[data-project="parser"]').waitFor();
    }
    await page.locator('[data-project="parser"]').tap();
    const answer = page.locator('.msg.assistant[data-id="a1"]');
    await answer.locator("pre code.hljs").first().waitFor();
    assert.ok(await answer.locator("h2", { hasText: "What changed" }).isVisible(), "Markdown headings");
    assert.ok((await answer.locator("code.language-ts .hljs-keyword").count()) > 0, "highlighted code");
    assert.ok((await answer.locator("code.language-diff .hljs-addition").count()) > 0, "a highlighted diff");
    assert.equal(await answer.locator("script, [onerror]").count(), 0, "the sanitiser removed the script and the handler");
    assert.equal(await page.evaluate(() => window.__owned === true), false);
    assert.equal(await answer.locator("a.file").getAttribute("download"), "app-debug.apk");
    await answer.locator(".tools > summary").tap();
    await answer.locator(".tool-step > summary", { hasText: "Edit" }).tap();
    await answer.locator(".tool-step .diff-new", { hasText: "split(/\\r?\\n/)" }).waitFor();
    assert.deepEqual(await unnamedControls(page), []);
    assert.deepEqual(await smallTargets(page), []);
    await accessibleInBothSchemes(page, "a formatted answer", scheme);
    await shot(page, `phone-walk-${profile}-${scheme}-01-answer`);
    await answer.locator(".question-card").scrollIntoViewIfNeeded();
    await shot(page, `phone-walk-${profile}-${scheme}-02-question`);

    if (profile === "smallIphone") {
      await answer.locator(".question-option", { hasText: "Yes, handle it" }).tap();
      await answer.locator(".question-card [role=status]", { hasText: "Answered: Yes, handle it" }).waitFor();
      const written = await eventually(() => bed.rest.list("projects/parser/messages"), (l) => l.some((m) => m.text === "Yes, handle it"));
      assert.equal(written.find((m) => m.text === "Yes, handle it").role, "user");
      // The prompt waits for the desktop, and says so under it.
      await page.locator(".msg.user .delivery[data-state=queued]").last().waitFor();
      await shot(page, `phone-walk-${profile}-${scheme}-03-answered`);
    } else {
      // The conversation pulled down at its top reads its messages again, and they stay as they were.
      await page.locator("#messages").evaluate((list) => (list.scrollTop = 0));
      const letGo = await pullDown(page, "#messages");
      await letGo();
      await page.locator(".pull-indicator[data-state=done]", { hasText: "Up to date" }).waitFor();
      await shot(page, `phone-walk-${profile}-${scheme}-03-refreshed`);
      assert.ok(await answer.locator("pre code.hljs").first().isVisible());
    }
    assert.deepEqual(problems, []);
    await context.close();
  });
}

test("a new message and a status change leave the other messages' elements in place", async () => {
  const { context, page } = await signedIn({ profile: "midAndroid", scheme: "dark" });
  await page.locator('[data-project="parser"]').tap();
  await page.locator('.msg.assistant[data-id="a1"] .markdown pre').first().waitFor();
  await page.evaluate(() => {
    document.querySelector('[data-id="a1"]').__kept = true;
    document.querySelector('[data-id="u1"]').__kept = true;
  });
  await bed.rest.set("projects/parser/messages/s1", { role: "status", type: "text", text: "Working…", steps: [{ text: "Read src/lines.ts", done: false }] }, ["time"]);
  await page.locator("#run-status .steps li", { hasText: "Read src/lines.ts" }).waitFor();
  await bed.rest.set("projects/parser/messages/s1", { role: "status", type: "text", text: "Working…", steps: [{ text: "Read src/lines.ts", done: true }, { text: "Edit src/lines.ts", done: false }] }, ["time"]);
  await page.locator("#run-status .steps li.current", { hasText: "Edit src/lines.ts" }).waitFor();
  await bed.rest.set("projects/parser/messages/a2", { role: "assistant", type: "text", text: "Done: `lines()` keeps the rest." }, ["time"]);
  await page.locator('.msg.assistant[data-id="a2"] code').waitFor();
  assert.deepEqual(await page.evaluate(() => ["a1", "u1"].map((id) => document.querySelector(`[data-id="${id}"]`).__kept === true)), [true, true]);
  await bed.rest.remove("projects/parser/messages/s1");
  await bed.rest.remove("projects/parser/messages/a2");
  await context.close();
});

/** Where the conversation stands: its distance from the bottom, and what of one answer the reader sees. */
function conversationPlace(page, id) {
  return page.evaluate((answerId) => {
    const list = document.getElementById("messages");
    const view = list.getBoundingClientRect();
    const body = document.querySelector(`.msg.assistant[data-id="${answerId}"] .markdown`);
    const rect = body?.getBoundingClientRect();
    return {
      fromBottom: Math.round(list.scrollHeight - list.scrollTop - list.clientHeight),
      text: body ? body.innerText.trim() : null,
      gaps: body ? body.querySelectorAll(".lazy-gap").length : null,
      inView: rect ? rect.bottom > view.top && rect.top < view.bottom : false,
    };
  }, id);
}

test("at the bottom of a conversation that fills its window, each new answer shows at the bottom as the oldest leave", async () => {
  // The phone listens to the newest fifty documents: from the second round on, each prompt and answer
  // push the oldest out of that window.
  await bed.rest.set("projects/long", { userId: bed.rest.uid, name: "long", path: "", createdAt: new Date(3000) });
  const answerText = (i) => `Step ${i} is done.\n\n- checked the input\n- kept the rest\n\n\`\`\`ts\nconst step${i} = lines(buffer);\n\`\`\`\n\nNext comes step ${i + 1}.`;
  const id = (letter, i) => `${letter}${String(i).padStart(2, "0")}`;
  for (let i = 0; i < 23; i++) {
    await bed.rest.set(`projects/long/messages/${id("q", i)}`, { role: "user", type: "text", text: `Do step ${i}.` }, ["time"]);
    await bed.rest.set(`projects/long/messages/${id("r", i)}`, { role: "assistant", type: "text", text: answerText(i) }, ["time"]);
  }
  const { context, page, problems } = await signedIn({ profile: "smallIphone", scheme: "dark" });
  await page.locator('[data-project="long"]').tap();
  const settled = (step) => (p) => p.fromBottom < 2 && p.inView && p.gaps === 0 && p.text?.startsWith(`Step ${step} `);
  await eventually(() => conversationPlace(page, id("r", 22)), settled(22), 20000, "the newest answer shown at the bottom");

  // Each round answers a prompt sent from the phone; the answer lands while the run's status card is
  // still the last thing in the list, as when both changes reach the phone in one snapshot.
  for (let i = 23; i < 28; i++) {
    await page.locator("#prompt-input").fill(`Do step ${i}.`);
    await page.locator("#send-button").tap();
    await eventually(() => bed.rest.list("projects/long/messages"), (l) => l.some((m) => m.text === `Do step ${i}.`));
    await bed.rest.merge("projects/long", { processing: true });
    await bed.rest.set("projects/long/messages/status", { role: "status", type: "text", text: "Working…", steps: [{ text: `Step ${i}`, done: false }] }, ["time"]);
    await bed.rest.set(`projects/long/messages/${id("r", i)}`, { role: "assistant", type: "text", text: answerText(i) }, ["time"]);
    await bed.rest.remove("projects/long/messages/status");
    await bed.rest.merge("projects/long", { processing: false });
    // The answer is read where the reader already is: rendered (no gap left) and the list still at its bottom.
    await eventually(() => conversationPlace(page, id("r", i)), settled(i), 20000, `answer ${i} shown at the bottom`).catch(async (e) => {
      await shot(page, "phone-walk-trimmed-conversation-fault");
      throw new Error(`${e.message}: ${JSON.stringify(await conversationPlace(page, id("r", i)))}`);
    });
  }
  await shot(page, "phone-walk-trimmed-conversation");
  assert.equal(await page.locator('.msg[data-id="q00"]').count(), 0, "the oldest prompt left the window");
  assert.deepEqual(problems, []);
  await context.close();
});

test("pins: read, copied with a tap, a build offered as a download", async () => {
  const { context, page } = await signedIn({ profile: "smallIphone", scheme: "light" });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: bed.origin });
  await page.goto(`${bed.origin}/mobile/#/p/parser/pins`);
  const link = page.locator('[data-pin-id="p1"]');
  await link.locator("a.pin-content", { hasText: "https://example.com/docs" }).waitFor();
  await link.locator(".pin-copy").tap();
  await link.locator(".pin-copy", { hasText: "Copied" }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "https://example.com/docs");
  assert.equal(await page.locator('[data-pin-id="p2"] a.pin-content').getAttribute("href"), `${bed.origin}/x`);
  assert.deepEqual(await unnamedControls(page), []);
  await shot(page, "phone-walk-pins");

  await page.goto(`${bed.origin}/mobile/#/schedules`);
  await page.locator("#sched-list").waitFor({ state: "attached" });
  await accessibleInBothSchemes(page, "schedules", "light");
  await shot(page, "phone-walk-schedules");

  // A team's chat: the owner's message, the desktop's formatted answer, and the owner's command button.
  await page.goto(`${bed.origin}/mobile/#/t/crew`);
  await page.locator('.msg.assistant[data-id="c2"] pre code').waitFor();
  await page.locator('.team-msg[data-id="c1"] .team-text', { hasText: "ship on Friday" }).waitFor();
  await page.locator("#team-command").waitFor();
  await accessibleInBothSchemes(page, "team chat", "light");
  await shot(page, "phone-walk-team-chat");
  const letGo = await pullDown(page, "#messages");
  await letGo();
  await page.locator(".pull-indicator[data-state=done]", { hasText: "Up to date" }).waitFor();
  await context.close();
});

test("the phone speaks the browser's language, and the switch in Settings changes it", async () => {
  const { context, page } = await signedIn({ profile: "smallIphone", scheme: "dark", locale: "ko-KR" });
  assert.equal(await page.locator("h1").textContent(), "프로젝트");
  assert.equal(await page.evaluate(() => document.documentElement.lang), "ko");
  await page.locator('#desktop-strip [data-desktop="d2"] .badge.offline', { hasText: /^[56]분 전 마지막 접속$/ }).waitFor();
  await page.locator("#settings-link").tap();
  await page.locator("#language-select").waitFor();
  await accessibleInBothSchemes(page, "settings", "dark");
  await page.locator("#language-select").selectOption("ja");
  assert.equal(await page.locator("h1").textContent(), "設定");
  await page.goto(`${bed.origin}/mobile/#/`);
  await page.reload();
  await page.locator("h1", { hasText: "プロジェクト" }).waitFor();
  assert.deepEqual(await unnamedControls(page), []);
  await shot(page, "phone-walk-language");
  await context.close();
});

test("installable on a trusted origin: manifest and icons, the shell kept, a desktop's notice pushed, decrypted and shown", async () => {
  const { context, page } = await signedIn({ profile: "midAndroid", scheme: "dark" });
  const manifest = await (await fetch(`${bed.origin}/mobile/manifest.webmanifest`)).json();
  assert.equal(manifest.display, "standalone");
  for (const icon of manifest.icons) {
    const r = await fetch(new URL(icon.src, `${bed.origin}/mobile/`));
    assert.equal(r.headers.get("content-type"), "image/png", icon.src);
  }
  await context.grantPermissions(["notifications"], { origin: bed.origin });
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null || navigator.serviceWorker.ready.then(() => true), null, { timeout: 20000 });
  await page.evaluate(() => navigator.serviceWorker.ready);
  const shell = await page.evaluate(async () => (await caches.keys()).filter((k) => k.startsWith("vexlo-shell")).length);
  assert.equal(shell, 1, "the app shell is kept");

  // The push service's delivery, as the browser would hand it to the worker.
  const cdp = await context.newCDPSession(page);
  const registration = await page.evaluate(async () => (await navigator.serviceWorker.ready).scope);
  await cdp.send("ServiceWorker.enable");
  const origin = new URL(bed.origin).origin;
  const registrations = await new Promise((resolve) => {
    cdp.on("ServiceWorker.workerRegistrationUpdated", (e) => {
      const found = e.registrations.find((r) => r.scopeURL === registration);
      if (found) resolve(found);
    });
  });
  // The notice a desktop sends when a run ends, through a loopback push service that checks its VAPID
  // token and decrypts it with the subscription's key; the worker gets what the service decrypted.
  const keys = makeSubscriptionKeys();
  const service = await startPushService(keys);
  let pushed;
  try {
    const answer = await sendFromDesktop({
      subscriptions: [{ id: "phone-1", endpoint: service.endpoint, keys: { p256dh: keys.p256dh, auth: keys.auth } }],
      kind: "finished", projectId: "parser", title: "parser: the run finished", body: "Done: lines() keeps the rest.",
    });
    assert.deepEqual(answer.results.map((r) => [r.id, r.delivery]), [["phone-1", "sent"]], JSON.stringify(answer));
    pushed = await service.received();
  } finally {
    await service.close();
  }
  assert.equal(pushed.error, undefined, pushed.error);
  assert.deepEqual(JSON.parse(pushed.text), { kind: "finished", projectId: "parser", title: "parser: the run finished", body: "Done: lines() keeps the rest." });
  await cdp.send("ServiceWorker.deliverPushMessage", { origin, registrationId: registrations.registrationId, data: pushed.text });
  const shown = await eventually(
    () => page.evaluate(async () => (await (await navigator.serviceWorker.ready).getNotifications()).map((n) => [n.title, n.body, n.data?.projectId])),
    (list) => list.length > 0,
    15000,
    "the notice",
  );
  assert.deepEqual(shown[0], ["parser: the run finished", "Done: lines() keeps the rest.", "parser"]);
  await page.goto(`${bed.origin}/mobile/#/settings`);
  await page.locator("#install-status[data-trusted=true]").waitFor();
  await shot(page, "phone-walk-install-trusted");
  await context.close();
});

test("on an untrusted origin the settings say why there is no install and no notices", async () => {
  // The cloud answers only this machine's names, which browsers always trust; the page is told it is
  // not in a secure context, as it would be when opened by a LAN address over plain HTTP.
  const context = await bed.browser.newContext({ ...kProfiles.smallIphone, colorScheme: "light", locale: "en-US", serviceWorkers: "block" });
  await context.addInitScript(() => Object.defineProperty(window, "isSecureContext", { value: false }));
  const page = await context.newPage();
  await page.goto(`${bed.origin}/mobile/#/settings`);
  await page.locator("#signin-email").fill(bed.email);
  await page.locator("#signin-password").fill(bed.password);
  await page.locator("#signin-button").tap();
  await page.locator("#install-status[data-trusted=false]").waitFor();
  assert.equal(await page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length), 0, "no worker registered");
  await shot(page, "phone-walk-install-untrusted");
  await context.close();
});
