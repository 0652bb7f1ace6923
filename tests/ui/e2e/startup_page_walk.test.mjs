// The page's start in Chromium against the real local cloud, with a fake host: what shows from the first
// paint until the first screen that can be used. Every screen shown is recorded by a MutationObserver
// that an init script installs before the page's own scripts run.
import assert from "node:assert/strict";
import net from "node:net";
import { after, before, test } from "node:test";
import { signIn, text, waitForScreen } from "./account_steps.mjs";
import { createAccount } from "./cloud_rest.mjs";
import { launchChromium, loadTable, screenshot, startCloudAndPage } from "./harness.mjs";

const cloudBinary = process.env.VEXLO_CLOUD_BIN;

let cloud;
let server;
let browser;
let user;
let t;

// Runs in the page before anything else: notes the set of shown screens each time it changes, as a
// list of comma-joined ids. Observer callbacks run before the next frame, so a screen that never
// reaches a frame is not noted, and every screen that does is.
function recordScreens() {
  window.__screens = [];
  const note = () => {
    const shown = [...document.querySelectorAll(".screen.show")].map((s) => s.id).join(",");
    if (shown && window.__screens.at(-1) !== shown) window.__screens.push(shown);
  };
  new MutationObserver(note).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });
}

// A host slow to answer app_config, as the real one can be while the program starts: before the page
// gave the start-up screen, this was the window in which a click on Sign In went nowhere.
function slowAppConfig() {
  window.__vexloFakeCommands = {
    app_config: () =>
      new Promise((resolve) =>
        setTimeout(() => resolve({ ok: { version: window.__VEXLO_FAKE_HOST__.version, platform: "linux", cloud: window.__VEXLO_FAKE_HOST__.cloud } }), 300),
      ),
  };
}

async function newPage({ initScripts = [] } = {}) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 720 }, locale: "en-US" });
  for (const script of [recordScreens, ...initScripts]) await context.addInitScript(script);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (err) => errors.push(err.message));
  return { context, page, errors };
}

const screensShown = (page) => page.evaluate(() => window.__screens);

before(async () => {
  ({ cloud, server } = await startCloudAndPage({ cloudBinary, autoVerify: true }));
  user = await createAccount(cloud.origin, `start.${Date.now()}@example.com`, "start12345");
  t = await loadTable("en");
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await cloud?.stop();
});

// In the page, at the first frame in which the login form shows: fills it and submits it by `how`,
// "click" on Sign In or "enter" in the password field (as after a password manager filled the form).
function submitOnceShown({ email, password, how }) {
  return new Promise((resolve) => {
    const act = () => {
      if (!document.getElementById("login-section")?.classList.contains("show")) return false;
      document.getElementById("login-email").value = email;
      const field = document.getElementById("login-password");
      field.value = password;
      if (how === "click") document.getElementById("login-btn").click();
      else field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
      resolve();
      return true;
    };
    if (act()) return;
    const observer = new MutationObserver(() => {
      if (act()) observer.disconnect();
    });
    observer.observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });
  });
}

test("Sign In used the moment the form shows signs in, at every one of ten fresh starts", async () => {
  for (let start = 0; start < 10; start++) {
    const { context, page, errors } = await newPage({
      initScripts: [slowAppConfig, () => localStorage.setItem("vexlo_onboarding_done", "true")],
    });
    try {
      await page.goto(server.url, { waitUntil: "commit" });
      const how = start % 2 === 0 ? "click" : "enter";
      await page.evaluate(submitOnceShown, { email: user.email, password: user.password, how });
      await waitForScreen(page, "dashboard-section");
      assert.deepEqual(await screensShown(page), ["start-section", "login-section", "dashboard-section"], `start ${start}`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});

test("each start shows the start-up screen, then only the screen of its state", async () => {
  const { context, page, errors } = await newPage();
  try {
    // Nobody signed in: the login form, empty of reasons.
    await page.goto(server.url);
    await waitForScreen(page, "login-section");
    assert.deepEqual(await screensShown(page), ["start-section", "login-section"]);
    assert.equal(await text(page, "#login-error"), "");

    await signIn(page, user, { onboardingDone: false });
    await waitForScreen(page, "onboarding-section");
    await page.locator("#onboarding-next-btn", { hasText: t.onboarding_done }).click();
    await waitForScreen(page, "dashboard-section");

    // A stored session: straight to the dashboard, or to the first-run steps when they are due.
    const cases = [
      { name: "first run finished", onboardingDone: true, screen: "dashboard-section" },
      { name: "first run due", onboardingDone: false, screen: "onboarding-section" },
    ];
    for (const c of cases) {
      await page.evaluate((done) => {
        if (done) localStorage.setItem("vexlo_onboarding_done", "true");
        else localStorage.removeItem("vexlo_onboarding_done");
      }, c.onboardingDone);
      await page.reload();
      await waitForScreen(page, c.screen);
      // The dashboard's own listeners have started by the time the project list reports.
      if (c.screen === "dashboard-section") await page.locator("#listener-text", { hasText: "Listening (0)" }).waitFor();
      assert.deepEqual(await screensShown(page), ["start-section", c.screen], c.name);
    }
    await screenshot(page, "startup-01-first-run-after-stored-session");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("a host whose app_config fails: the start-up screen turns into the login screen with the reason", async () => {
  const { context, page } = await newPage({
    initScripts: [() => (window.__vexloFakeCommands = { app_config: () => ({ error: "Configuration unavailable: disk full" }) })],
  });
  try {
    await page.goto(server.url);
    await waitForScreen(page, "login-section");
    assert.equal(await text(page, "#login-error"), "Configuration unavailable: disk full");
    assert.deepEqual(await screensShown(page), ["start-section", "login-section"]);
  } finally {
    await context.close();
  }
});

// Last: it takes the cloud's place on its port.
test("a stored session and a cloud that takes connections but never answers: the login screen says so", async () => {
  const { context, page } = await newPage({ initScripts: [() => localStorage.setItem("vexlo_onboarding_done", "true")] });
  const silent = [];
  try {
    await page.goto(server.url);
    await signIn(page, user);
    await waitForScreen(page, "dashboard-section");

    await page.goto("about:blank");
    await cloud.stop();
    const listener = net.createServer((socket) => silent.push(socket));
    await new Promise((resolve, reject) => {
      listener.once("error", reject);
      listener.listen(cloud.port, "127.0.0.1", resolve);
    });
    silent.push(listener);

    await page.goto(server.url);
    // The start-up screen alone while the cloud is asked; only the logo, nothing to click.
    await page.locator("#start-section.show").waitFor();
    assert.equal(await page.locator("#start-section button, #start-section input, #start-section a").count(), 0);
    await screenshot(page, "startup-02-waiting-for-the-cloud");
    await page.locator("#login-error", { hasText: t.login_cloud_silent }).waitFor({ timeout: 30000 });
    assert.deepEqual(await screensShown(page), ["start-section", "login-section"]);
    await screenshot(page, "startup-03-cloud-silent");
  } finally {
    await context.close();
    for (const s of silent) {
      if (s instanceof net.Server) s.close();
      else s.destroy();
    }
  }
});
