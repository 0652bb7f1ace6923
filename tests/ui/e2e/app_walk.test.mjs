// The real program, headless, on its embedded local cloud (auto-verify off) with the substitute
// claude installed: a new user's walk from sign-up to the dashboard and back, then a second launch.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";
import { appEnvironment, launchApp, makeAppDirs, spawnApp } from "../../support/app_launcher.mjs";
import { installSubstituteClaude } from "../../support/claude_home.mjs";
import { assertUiThreadNeverBlocked } from "../../support/ui_watchdog.mjs";
import {
  resetPassword,
  signOutFromSettings,
  signUpNewUser,
  switchToKorean,
  verifyAndReachDashboard,
  visibleScreens,
} from "./account_steps.mjs";
import { kApiKey, listOobCodes, screenshot } from "./harness.mjs";

const appBinary = process.env.VEXLO_APP_BIN;
const fakeClaude = process.env.VEXLO_FAKE_CLAUDE_BIN;
const user = { email: `walker.${Date.now()}@example.com`, password: "walk1ngpass", shots: "app" };

let app;
let dirs;

function cloudPort() {
  const match = /Local cloud on 127\.0\.0\.1:(\d+)/.exec(app.output());
  assert.ok(match, `the program names its local cloud:\n${app.output()}`);
  return Number(match[1]);
}

async function oobCodes() {
  // The embedded cloud keeps its data (and the listing's admin secret) in the app's data folder.
  return listOobCodes(cloudPort(), path.join(dirs.data, "com.vexlo.desktop", "localcloud"));
}

/** Whether the address and password sign in to the embedded cloud. */
async function signsIn(password) {
  const res = await fetch(
    `http://127.0.0.1:${cloudPort()}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=${kApiKey}`,
    {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ email: user.email, password, returnSecureToken: true }),
    },
  );
  return res.ok;
}

before(async () => {
  assert.ok(appBinary && fakeClaude, "VEXLO_APP_BIN and VEXLO_FAKE_CLAUDE_BIN name the program and the substitute claude");
  dirs = makeAppDirs("vexlo-ui-walk-");
  installSubstituteClaude(dirs.home, fakeClaude);
  app = await launchApp({ executable: appBinary, dirs, args: ["--no-auto-verify"], env: { LANG: "en_US.UTF-8", LANGUAGE: "en" } });
  user.oobCodes = oobCodes;
  user.embedded = { newPassword: "n3w-walking-pass", signIn: signsIn };
});

after(async () => {
  await app?.stop();
  dirs?.remove();
});

test("sign up, verify through the local cloud's code, reach the dashboard, Korean, sign out, reset", async () => {
  await signUpNewUser(app.page, user);
  await verifyAndReachDashboard(app.page, user);
  await switchToKorean(app.page, user);
  await signOutFromSettings(app.page, user);
  await resetPassword(app.page, user);
});

test("a second launch hands over to the running instance, which keeps its window and page", async () => {
  const second = spawnApp(appBinary, [], appEnvironment(dirs));
  const exit = await Promise.race([
    second.exited,
    new Promise((_, reject) => setTimeout(() => reject(new Error(`second launch hung:\n${second.output()}`)), 30000)),
  ]);
  assert.deepEqual(exit, { code: 0, signal: null }, second.output());
  assert.match(second.output(), /Already running/);
  assert.deepEqual(await visibleScreens(app.page), ["login-section"]);
  assert.equal(await app.page.evaluate(() => document.visibilityState), "visible");
  await screenshot(app.page, "app-08-after-second-launch");
});

test("the window never froze: the UI thread was never kept from its event loop for long", () => {
  assertUiThreadNeverBlocked(app.output());
});
