// The sign-in sequence that follows authentication of a verified user. Steps run one after the other;
// after every step that waits, the sequence ends quietly when the user is no longer the signed-in one,
// so a sign-out during a wait never leaves listeners running for nobody.
import type { CloudUser } from "../cloud/auth";
import type { SessionContext, SessionHooks } from "./sessionHooks";

export interface SignInDeps {
  hasBridge(): boolean;
  checkClaude(): Promise<{ installed: boolean }>;
  readApiKey(): Promise<string | null>;
  checkClaudeAuth(): Promise<{ authenticated: boolean }>;
  settleDesktopId(): Promise<string>;
  ensureClaudeSettings(): Promise<unknown>;
  showScreen(id: "claude-install-section" | "claude-auth-section" | "dashboard-section"): void;
  onboardingDue(): boolean;
  showSignedIn(email: string): void;
  /** Loads the settings, fills the settings panel and applies them. */
  loadSettings(ctx: SessionContext): Promise<void>;
  startSettingsWatch(ctx: SessionContext): void;
  requestNotificationPermission(): void;
  warn(message: string, err: unknown): void;
  hooks: SessionHooks;
}

export type SignInOutcome = "needs-install" | "needs-auth" | "superseded" | "done";

async function claudeReady(deps: SignInDeps): Promise<"needs-install" | "needs-auth" | null> {
  if (!deps.hasBridge()) return null;
  try {
    const status = await deps.checkClaude();
    if (status && status.installed === false) return "needs-install";
  } catch (err) {
    deps.warn("[signIn] check_claude failed:", err);
  }
  const apiKey = await deps.readApiKey();
  if (apiKey) return null;
  try {
    const auth = await deps.checkClaudeAuth();
    if (auth && auth.authenticated === false) return "needs-auth";
  } catch (err) {
    deps.warn("[signIn] check_claude_auth failed:", err);
  }
  return null;
}

export async function runSignInSequence(user: CloudUser, deps: SignInDeps, isCurrent: () => boolean): Promise<SignInOutcome> {
  const { hooks } = deps;
  // A feature that fails to start is reported and skipped; the features after it still start.
  const run = async (name: Exclude<keyof SessionHooks, "fillSettingsPanel" | "onModelAdopted">, ctx: SessionContext): Promise<void> => {
    try {
      await hooks[name](ctx);
    } catch (err) {
      deps.warn(`[signIn] ${name} failed:`, err);
    }
  };

  // 1. Claude Code installed and signed in (or an API key stored).
  const missing = await claudeReady(deps);
  if (!isCurrent()) return "superseded";
  if (missing === "needs-install") {
    deps.showScreen("claude-install-section");
    return missing;
  }
  if (missing === "needs-auth") {
    deps.showScreen("claude-auth-section");
    return missing;
  }

  // 2. Desktop id.
  const desktopId = await deps.settleDesktopId();
  if (!isCurrent()) return "superseded";
  const ctx: SessionContext = { user, desktopId, isCurrent };

  // 3. Claude Code's own settings.
  try {
    await deps.ensureClaudeSettings();
  } catch (err) {
    deps.warn("[signIn] ensure_claude_settings failed:", err);
  }
  if (!isCurrent()) return "superseded";

  // 4. Remote usage and update requests.
  await run("startUsageRequestListener", ctx);
  if (desktopId) {
    await run("startUpdateRequestListener", ctx);
    await run("clearStaleUpdateStatus", ctx);
  }
  if (!isCurrent()) return "superseded";

  // 5. The dashboard now, unless onboarding comes first.
  const onboardingDue = deps.onboardingDue();
  if (!onboardingDue) deps.showScreen("dashboard-section");

  // 6-7.
  await run("bindTeamHeaderHandlers", ctx);
  deps.showSignedIn(user.email);

  // 8. Settings.
  await deps.loadSettings(ctx);
  if (!isCurrent()) return "superseded";

  // 9. Model list and the settings model watch.
  await run("startModelListListener", ctx);
  deps.startSettingsWatch(ctx);

  // 10.
  deps.requestNotificationPermission();

  // 11. Desktop registration.
  await run("registerDesktop", ctx);
  if (!isCurrent()) return "superseded";

  // 12. First-run onboarding.
  if (onboardingDue) {
    await run("runOnboarding", ctx);
    if (!isCurrent()) return "superseded";
  }

  // 13. Heartbeat, usage poll, schedules and alerts.
  await run("startHeartbeat", ctx);
  await run("startUsagePoll", ctx);
  await run("startScheduleRunner", ctx);
  await run("startAlertRunner", ctx);
  if (!isCurrent()) return "superseded";

  // 14. Older own projects get this desktop's id.
  await run("claimOwnProjects", ctx);
  if (!isCurrent()) return "superseded";

  // 15-16. Pairing, trusted devices, projects.
  await run("startPairingListener", ctx);
  await run("startTrustedDevicesListener", ctx);
  await run("startProjectListeners", ctx);
  return "done";
}
