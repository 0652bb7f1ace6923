// The steps of a new user's walk through the account screens, shared by the page-level walk (fake host)
// and the real-app walk. Each step asserts what the user would see; `oobCodes` lists the cloud's
// out-of-band codes.
import assert from "node:assert/strict";
import { loadTable, screenshot } from "./harness.mjs";

/** A walk may look harder at each screen (accessibility, narrow window) by giving `check`. */
const shoot = (page, user, name) => (user.check ? user.check(page, name) : screenshot(page, name));

export const visibleScreens = (page) =>
  page.evaluate(() => [...document.querySelectorAll(".screen.show")].map((s) => s.id));
export const text = (page, selector) => page.locator(selector).textContent();
export const waitForScreen = (page, id, timeout = 20000) =>
  page.locator(`#${id}.show`).waitFor({ state: "visible", timeout });

/**
 * Signs an existing account in from the login screen. With `onboardingDone` (the default) the first-run
 * onboarding counts as finished, so the sign-in goes on to the dashboard; the caller waits for the
 * screen it expects. `timeout` is how long the login screen may take to show.
 */
export async function signIn(page, { email, password }, { onboardingDone = true, timeout = 20000 } = {}) {
  await waitForScreen(page, "login-section", timeout);
  if (onboardingDone) await page.evaluate(() => localStorage.setItem("vexlo_onboarding_done", "true"));
  await page.fill("#login-email", email);
  await page.fill("#login-password", password);
  await page.click("#login-btn");
}

const hintsMet = (page) =>
  page.evaluate(() =>
    ["length", "letters", "numbers"].map((h) => document.getElementById(`pw-hint-${h}`).classList.contains("met")),
  );

/** Sign-up with the weak-password and mismatch messages first; ends on the verification screen. */
export async function signUpNewUser(page, user) {
  const { email, password, shots } = user;
  await waitForScreen(page, "login-section");
  assert.deepEqual(await visibleScreens(page), ["login-section"]);
  await shoot(page, user, `${shots}-01-login`);

  await page.click("#login-toggle-link");
  assert.equal(await text(page, "#login-btn"), "Sign Up");
  assert.equal(await page.locator("#forgot-password-link").isVisible(), false);
  await page.fill("#login-email", `  ${email}  `);
  await page.fill("#login-password", "12345678");
  assert.deepEqual(await hintsMet(page), [true, false, true]);

  await page.fill("#login-confirm-password", "12345679");
  await page.click("#login-btn");
  assert.equal(await text(page, "#login-error"), "Passwords do not match");

  await page.fill("#login-confirm-password", "12345678");
  await page.press("#login-confirm-password", "Enter");
  assert.equal(await text(page, "#login-error"), "Password does not meet requirements");
  await shoot(page, user, `${shots}-02-signup-weak-password`);

  // Back to sign-in and again: the confirmation is emptied, the hints show the password still typed.
  await page.click("#login-toggle-link");
  assert.equal(await page.locator("#password-strength").isVisible(), false);
  await page.click("#login-toggle-link");
  assert.equal(await page.inputValue("#login-confirm-password"), "");
  await page.fill("#login-password", password);
  assert.deepEqual(await hintsMet(page), [true, true, true]);
  await page.press("#login-password", "Enter");
  assert.ok(await page.evaluate(() => document.activeElement?.id === "login-confirm-password"));
  await page.fill("#login-confirm-password", password);
  await page.press("#login-confirm-password", "Enter");

  await waitForScreen(page, "verify-section");
  assert.equal(await text(page, "#verify-email"), email, "the address was trimmed");
  assert.equal(await page.evaluate(() => localStorage.getItem("vexlo_email")), email);
  await shoot(page, user, `${shots}-03-verify`);
}

/** Not verified yet, a resend with its cooldown, the code applied, then the dashboard. */
export async function verifyAndReachDashboard(page, user) {
  const { email, oobCodes, shots } = user;
  await page.click("#verify-check-btn");
  await page.locator("#verify-status", { hasText: "Email not verified yet. Please check your inbox." }).waitFor();

  await page.click("#verify-resend-btn");
  await page.locator("#verify-status", { hasText: "Verification email sent!" }).waitFor();
  assert.equal(await page.locator("#verify-resend-btn").isDisabled(), true);
  await page.locator("#verify-resend-btn", { hasText: /Resend verification email \(5\ds\)/ }).waitFor();
  const codes = (await oobCodes()).filter((c) => c.email === email && c.requestType === "VERIFY_EMAIL");
  assert.equal(codes.length, 2, "one code at sign-up, one from the resend");

  const res = await fetch(codes.at(-1).oobLink);
  assert.ok(res.ok, `applying the code: HTTP ${res.status}`);
  await page.click("#verify-check-btn");
  // A new desktop gets the first-run onboarding: one step off macOS, finished with Done.
  await waitForScreen(page, "onboarding-section");
  await page.locator("#onboarding-next-btn", { hasText: "Done" }).click();
  await waitForScreen(page, "dashboard-section");
  await page.locator("#firebase-text", { hasText: "Connected" }).waitFor();
  // The project listener reported its first (empty) snapshot.
  await page.locator("#listener-text", { hasText: "Listening (0)" }).waitFor();
  assert.equal(await text(page, "#tab-bar"), "No projects — add one in Settings");
  await page.locator("#settings-email", { hasText: email }).waitFor();
  const desktopId = await page.evaluate(() => localStorage.getItem("vexlo_desktop_id"));
  assert.match(desktopId ?? "", /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  await shoot(page, user, `${shots}-04-dashboard`);
  return desktopId;
}

/** Korean in Settings rewrites every keyed text at once. */
export async function switchToKorean(page, user) {
  const { shots } = user;
  const ko = await loadTable("ko");
  await page.click("#settings-btn");
  await page.locator("#settings-panel.open").waitFor();
  await page.selectOption("#settings-language", "ko");
  assert.equal(await page.evaluate(() => document.documentElement.lang), "ko");
  assert.equal(await text(page, "#firebase-text"), ko.toolbar_connected);
  assert.equal(await text(page, "#listener-text"), ko.toolbar_listening.replace("{count}", "0"));
  assert.equal(await text(page, "#settings-logout"), ko.settings_logout);
  assert.equal(await text(page, "#tab-bar"), ko.tab_no_project);
  assert.equal(await page.getAttribute("#settings-btn", "title"), ko.settings_title);
  assert.equal(await page.getAttribute("#login-email", "placeholder"), ko.login_email_placeholder);
  await shoot(page, user, `${shots}-05-settings-korean`);
  return ko;
}

/** Back to the system language (English here), then Logout from Settings. */
export async function signOutFromSettings(page, { shots }) {
  if ((await page.locator("#settings-panel.open").count()) === 0) await page.click("#settings-btn");
  await page.locator("#settings-panel.open").waitFor();
  await page.selectOption("#settings-language", "");
  assert.equal(await page.evaluate(() => document.documentElement.lang), "en", "System Default detects again");
  await page.click("#settings-logout");
  await waitForScreen(page, "login-section");
  assert.equal(await page.locator("#settings-panel.open").count(), 0);
  assert.equal(await page.evaluate(() => localStorage.getItem("vexlo_email")), null);
  assert.equal(await text(page, "#firebase-text"), "Disconnected");
  assert.equal(await text(page, "#login-btn"), "Sign In");
  await screenshot(page, `${shots}-06-signed-out`);
}

/**
 * The reset dialog opens with whatever the address field holds and sends a reset code. With a cloud
 * that mails the link (the page alone), the page says so. The desktop's embedded cloud sends no mail:
 * `newPassword` is then typed into the desktop's own dialog and `signIn(password)` proves it works.
 */
export async function resetPassword(page, user) {
  const { email, password, oobCodes, shots, embedded = null } = user;
  await page.fill("#login-email", email);
  await page.click("#forgot-password-link");
  await page.locator("#dialog-overlay.open").waitFor();
  assert.equal(await text(page, "#dialog-title"), "Reset Password");
  assert.equal(await page.inputValue("#dialog-body input"), email);
  await shoot(page, user, `${shots}-07-reset-dialog`);
  const before = (await oobCodes()).filter((c) => c.email === email && c.requestType === "PASSWORD_RESET");
  await page.click("#dialog-actions .settings-btn-primary");
  if (!embedded) {
    await page
      .locator("#dialog-body .dialog-message", { hasText: `Password reset email sent to ${email}. Check your inbox.` })
      .waitFor();
    await page.click("#dialog-actions .settings-btn-primary");
    assert.equal(await page.locator("#dialog-overlay.open").count(), 0);
    const resets = (await oobCodes()).filter((c) => c.email === email && c.requestType === "PASSWORD_RESET");
    assert.equal(resets.length, before.length + 1);
    return;
  }
  await page.locator("#dialog-body", { hasText: "This desktop's own cloud sends no e-mail." }).waitFor();
  await page.fill("#dialog-body input", embedded.newPassword);
  await screenshot(page, `${shots}-07b-reset-new-password`);
  await page.click("#dialog-actions .settings-btn-primary");
  await page
    .locator("#dialog-body .dialog-message", { hasText: "Your password has been changed. Sign in with it." })
    .waitFor();
  await page.click("#dialog-actions .settings-btn-primary");
  assert.equal(await page.locator("#dialog-overlay.open").count(), 0);
  assert.equal(await embedded.signIn(password), false, "the old password no longer signs in");
  assert.equal(await embedded.signIn(embedded.newPassword), true, "the new password signs in");
}
