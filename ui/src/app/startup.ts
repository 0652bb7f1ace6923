// Page start-up, once per load, in a fixed order: rendering set-up, cloud, handlers, state, links,
// language, authentication, status rows, update checks, the sign-in hook.
import { onAuthState, signInWithPassword, signOutUser } from "../cloud/auth";
import { startCloud } from "../cloud/cloudApp";
import { errorText, hasBridge } from "../host/bridge";
import { appConfig, shellOpen, type AppConfig } from "../host/hostCommands";
import { detectLanguage, setLanguage, translate } from "../i18n";
import { watchFirstAnswer } from "../logic/firstAnswer";
import { bindLoginScreen } from "../screens/loginScreen";
import { bindVerifyScreen } from "../screens/verifyScreen";
import { setupMarkdown } from "../markup/markdownSetup";
import { handleAuthState } from "./authStateHandler";
import { externalBrowserTarget } from "./links";
import { productSiteUrl, setSiteUrl } from "./deployment";
import { hooks, installHooks } from "./hooks";
import { kStorageKeys, page, publishPageObjects, resetSettings } from "./pageState";
import { showScreen } from "./screens";
import { bindAppearanceControls } from "./settings";
import { closeSettingsPanel, openSettingsPanel, signOutFromSettings } from "./signOut";

const kFirstUpdateCheckMs = 3_000;
const kUpdateCheckIntervalMs = 3_600_000;
// A stored session is checked with the cloud before the first answer; the SDK itself gives up on a
// silent network only after 30 s, too long to look at a logo without a word.
const kCloudAnswerLimitMs = 15_000;

function openExternal(url: string): void {
  shellOpen(url).catch((err: unknown) => console.warn("[links] Could not open", url, errorText(err)));
}

function bindDashboardFrame(): void {
  document.getElementById("settings-btn")?.addEventListener("click", openSettingsPanel);
  document.getElementById("settings-close")?.addEventListener("click", closeSettingsPanel);
  document.getElementById("settings-overlay")?.addEventListener("click", closeSettingsPanel);
  document.getElementById("settings-logout")?.addEventListener("click", () => void signOutFromSettings());
  document.getElementById("mobile-app-btn")?.addEventListener("click", () => openExternal(`${productSiteUrl()}/#download`));
  bindAppearanceControls();
}

/** http(s) links never navigate the page (it only shows compiled-in assets): the system browser opens them. */
function interceptLinks(): void {
  document.addEventListener("click", (e) => {
    const link = e.target instanceof Element ? e.target.closest("a") : null;
    const target = externalBrowserTarget(link?.getAttribute("href"));
    if (!target) return;
    e.preventDefault();
    openExternal(target);
  });
}

async function loadAppConfig(): Promise<{ config: AppConfig | null; error: string }> {
  if (!hasBridge()) return { config: null, error: "invoke not found" };
  try {
    return { config: await appConfig(), error: "" };
  } catch (err) {
    console.error("[startup] app_config failed:", errorText(err));
    return { config: null, error: errorText(err) };
  }
}

function setLoginReason(reason: string): void {
  const error = document.getElementById("login-error");
  if (error) error.textContent = reason;
}

/**
 * The start screen stays until the cloud says who is signed in: the handler then shows the login form
 * (bound by now), the verification screen, or the session's own screens. A cloud that stays silent
 * turns it into the login screen with the reason, and its late answer still takes over.
 */
function followSignInState(): void {
  const timers = {
    setTimeout: (fn: () => void, ms: number) => window.setTimeout(fn, ms),
    clearTimeout: (handle: unknown) => window.clearTimeout(handle as number),
  };
  const answer = watchFirstAnswer(timers, kCloudAnswerLimitMs, () => {
    console.warn("[startup] The cloud has not answered within", kCloudAnswerLimitMs, "ms");
    setLoginReason(translate("login_cloud_silent"));
    showScreen("login-section");
  });
  onAuthState((user) => {
    if (answer.arrived()) setLoginReason("");
    handleAuthState(user);
  });
}

/** Without the set-up screens' hook, a first run goes straight to the dashboard. */
function installInterimOnboarding(): void {
  installHooks({ runOnboarding: () => showScreen("dashboard-section") });
}

export async function startPage(): Promise<void> {
  // Markdown rendering is configured once, before any answer can arrive.
  setupMarkdown();

  // The cloud the host names: the deployment's Firebase project or the embedded local cloud.
  const { config, error: configError } = await loadAppConfig();
  let cloudStarted = false;
  let cloudError = configError;
  if (config) {
    setSiteUrl(config.siteUrl);
    try {
      startCloud(config.cloud, localStorage);
      cloudStarted = true;
    } catch (err) {
      cloudError = errorText(err);
      console.error("[startup] The cloud did not start:", cloudError);
    }
  }

  // The account screens and the dashboard frame.
  bindLoginScreen();
  bindVerifyScreen();
  bindDashboardFrame();
  installInterimOnboarding();
  hooks.bindStaticHandlers();

  // The stored desktop id, default settings, and the objects the host and tests reach on `window`.
  page.desktopId = localStorage.getItem(kStorageKeys.desktopId);
  resetSettings();
  publishPageObjects();

  // Links open outside the window; the page speaks the system's language until settings say otherwise.
  interceptLinks();
  setLanguage(detectLanguage());

  // Sign-in state drives the rest of the session.
  if (cloudStarted) {
    followSignInState();
  } else {
    // Without the cloud nobody can sign in; the login screen says why.
    setLoginReason(cloudError);
    showScreen("login-section");
  }

  // Status rows of the settings panel, and the update check soon after start and then hourly.
  hooks.fillStatusRows(config);
  const check = (): void => {
    Promise.resolve(hooks.checkForUpdates(true)).catch((err: unknown) => console.warn("[Update] Check failed:", err));
  };
  setTimeout(check, kFirstUpdateCheckMs);
  setInterval(check, kUpdateCheckIntervalMs);

  // The host's own sign-in entry points, and the MCP editor.
  window.vexloAuth = {
    signIn: async (email, password) => {
      localStorage.setItem(kStorageKeys.email, email);
      return signInWithPassword(email, password);
    },
    signOut: () => signOutUser(),
  };
  hooks.bindMcpHandlers();
}
