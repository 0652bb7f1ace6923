// The real world behind the sign-in sequence, and the stop-all routine.
import { errorText, hasBridge } from "../host/bridge";
import * as host from "../host/hostCommands";
import { translate } from "../i18n";
import { readApiKey } from "../logic/apiKey";
import { settleDesktopId } from "../logic/desktopId";
import { appendSystemLog } from "../view/conversation";
import { kStorageKeys, page } from "./pageState";
import { resetListenerStatus, showScreen } from "./screens";
import { hooks } from "./hooks";
import { sessionResources } from "./sessionResources";
import { cancelPendingSettingsSave, loadSettings, startSettingsWatch } from "./settings";
import type { SignInDeps } from "./signInSequence";
import { clearProjectViews, stopAllPinsListeners } from "./tabState";

const warn = (message: string, err: unknown): void => console.warn(message, errorText(err));

/** A version-4 UUID; randomUUID exists only in secure contexts, so build one by hand elsewhere. */
function newDesktopId(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = ((b[6] ?? 0) & 0x0f) | 0x40;
  b[8] = ((b[8] ?? 0) & 0x3f) | 0x80;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function readStoredApiKey(): Promise<string | null> {
  return readApiKey({
    hasBridge: hasBridge(),
    local: {
      get: () => localStorage.getItem(kStorageKeys.apiKey),
      remove: () => localStorage.removeItem(kStorageKeys.apiKey),
    },
    getApiKey: host.getApiKey,
    storeApiKey: host.storeApiKey,
    warn,
  });
}

export function signInDeps(): SignInDeps {
  return {
    hasBridge,
    checkClaude: host.checkClaude,
    readApiKey: readStoredApiKey,
    checkClaudeAuth: host.checkClaudeAuth,
    settleDesktopId: async () => {
      const id = await settleDesktopId({
        stored: localStorage.getItem(kStorageKeys.desktopId),
        newId: newDesktopId,
        getOrCreate: hasBridge() ? host.getOrCreateDesktopId : null,
        store: (value) => localStorage.setItem(kStorageKeys.desktopId, value),
        warn,
      });
      page.desktopId = id;
      return id;
    },
    ensureClaudeSettings: host.ensureClaudeSettings,
    showScreen,
    onboardingDue: () => localStorage.getItem(kStorageKeys.onboardingDone) === null,
    showSignedIn: (email) => {
      appendSystemLog(translate("log_signed_in", { email }));
      const row = document.getElementById("settings-email");
      if (row) row.textContent = email;
    },
    loadSettings,
    startSettingsWatch,
    requestNotificationPermission: () => {
      if (typeof Notification !== "undefined" && Notification.permission === "default") {
        Notification.requestPermission().catch((err: unknown) => warn("[notify] Permission request failed:", err));
      }
    },
    warn,
    hooks,
  };
}

/**
 * The stop-all routine: every listener and timer of the session, in a fixed order. The previous user's
 * projects and views go too, so the next sign-in starts from an empty project map.
 */
export function stopSession(): void {
  cancelPendingSettingsSave();
  sessionResources.track("tabPinsListeners", stopAllPinsListeners);
  const stopped = sessionResources.stopAll().filter((name) => name !== "tabPinsListeners");
  clearProjectViews();
  // The listeners that drew the badge are gone; a stale "Listening (3)" would claim otherwise.
  resetListenerStatus();
  const email = document.getElementById("settings-email");
  if (email) email.textContent = "-";
  if (stopped.length) console.info("[session] Stopped:", stopped.join(", "));
}
