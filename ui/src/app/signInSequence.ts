// The sign-in sequence that follows authentication of a verified user. Steps run one after the other;
// after every step that waits, the sequence ends quietly when the user is no longer the signed-in one,
// so a sign-out during a wait never leaves listeners running for nobody.
import type { CloudUser } from "../cloud/auth";
import type { SessionContext, SessionHooks } from "./hooks";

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

  // Claude Code must be installed and signed in (or an API key stored) before anything else.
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

  // The desktop id every later step names.
  const desktopId = await deps.settleDesktopId();
  if (!isCurrent()) return "superseded";
  const ctx: SessionContext = { user, desktopId, isCurrent };

  // Claude Code's own settings file holds what our runs need.
  try {
    await deps.ensureClaudeSettings();
  } catch (err) {
    deps.warn("[signIn] ensure_claude_settings failed:", err);
  }
  if (!isCurrent()) return "superseded";

  // Phones may ask for usage and updates from here on.
  await run("startUsageRequestListener", ctx);
  if (desktopId) {
    await run("startUpdateRequestListener", ctx);
    await run("clearStaleUpdateStatus", ctx);
  }
  if (!isCurrent()) return "superseded";

  // The dashboard now, unless onboarding comes first.
  const onboardingDue = deps.onboardingDue();
  if (!onboardingDue) deps.showScreen("dashboard-section");

  // Team header buttons, and the signed-in address in the log and the settings panel.
  await run("bindTeamHeaderHandlers", ctx);
  deps.showSignedIn(user.email);

  // The user's settings document.
  await deps.loadSettings(ctx);
  if (!isCurrent()) return "superseded";

  // The published model list, and changes of the model made on other clients.
  await run("startModelListListener", ctx);
  deps.startSettingsWatch(ctx);

  // Completion notices need the system's permission; ask once.
  deps.requestNotificationPermission();

  // This desktop's document, so phones can find it.
  await run("registerDesktop", ctx);
  if (!isCurrent()) return "superseded";

  // First-run onboarding, after registration so its choices can be stored.
  if (onboardingDue) {
    await run("runOnboarding", ctx);
    if (!isCurrent()) return "superseded";
  }

  // Periodic work: heartbeat, usage poll, schedules, alerts and the expiry of sent files.
  await run("startHeartbeat", ctx);
  await run("startUsagePoll", ctx);
  await run("startScheduleRunner", ctx);
  await run("startAlertRunner", ctx);
  await run("startUploadExpiry", ctx);
  if (!isCurrent()) return "superseded";

  // Older own projects get this desktop's id.
  await run("claimOwnProjects", ctx);
  if (!isCurrent()) return "superseded";

  // Last, the listeners that act on what phones send: pairing, trusted devices, projects.
  await run("startPairingListener", ctx);
  await run("startTrustedDevicesListener", ctx);
  await run("startProjectListeners", ctx);
  return "done";
}
