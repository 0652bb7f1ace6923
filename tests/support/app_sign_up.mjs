// A new account for the real program, through its login screen, on its embedded local cloud (which
// verifies new addresses by itself unless started with --no-auto-verify), past the first-run steps to
// the dashboard. Shared by the benchmarks that need a signed-in program.

/** Signs a new account up from the login screen and ends on the dashboard. */
export async function signUpToDashboard(page, { email, password }) {
  // The sign-in hook is published once the screens' handlers are bound; a page that shows its form
  // before then would drop the clicks.
  await page.waitForFunction(() => window.vexloAuth !== undefined, null, { timeout: 60000 });
  await page.locator('#login-section.show').waitFor({ timeout: 60000 });
  await page.click('#login-toggle-link');
  await page.fill('#login-email', email);
  await page.fill('#login-password', password);
  await page.fill('#login-confirm-password', password);
  await page.press('#login-confirm-password', 'Enter');
  await page.locator('#dashboard-section.show, #onboarding-section.show').first().waitFor({ timeout: 60000 });
  // A new desktop gets the first-run steps first (one step off macOS, finished with Done).
  if ((await page.locator('#onboarding-section.show').count()) > 0) {
    await page.locator('#onboarding-next-btn', { hasText: 'Done' }).click();
  }
  await page.locator('#dashboard-section.show').waitFor({ timeout: 30000 });
}
