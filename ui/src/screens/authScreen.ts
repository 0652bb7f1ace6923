// The Claude Code sign-in screen: the subscription login in a terminal followed by polling the sign-in
// state every 2 s (at most 2 minutes), or an API key kept only in the host's key store. Both end with a
// page reload, after which the sign-in sequence shows whatever is due next.
import { Channel, errorText, hasBridge } from "../host/bridge";
import { checkClaudeAuth, getApiKey, storeApiKey } from "../host/hostCommands";
import { translate } from "../i18n";
import { storeApiKeySafely } from "../logic/apiKey";
import { startAuthPolling } from "../logic/authPolling";
import { kStorageKeys } from "../app/pageState";
import { loginClaude, type SetupEvent } from "../host/setupCommands";
import { setupFailureAdvice, setupFailureCause } from "../logic/setupFailure";
import { appendSetupLog, showKeyedLine, showSetupStatus } from "./setupCommands";

const kPollIntervalMs = 2_000;
const kMaxPolls = 60;
const kReloadAfterAuthMs = 1_000;

let stopPolling: (() => void) | null = null;
let loginRunning = false;

function cancelPolling(): void {
  const stop = stopPolling;
  stopPolling = null;
  stop?.();
}

function byId(id: string): HTMLElement | null {
  return document.getElementById(id);
}

/** A keyed status line in a set-up colour. */
function setStatus(key: string, tone: "success" | "error" | "info", params?: Record<string, string>): void {
  const line = byId("claude-auth-status");
  if (line) showSetupStatus(line, translate(key, params), tone, params ? undefined : key);
}

/** What to do next, under the status line; none clears it. */
function setAction(key: string | null): void {
  const line = byId("claude-auth-action");
  if (!line) return;
  if (key) showKeyedLine(line, key);
  else line.classList.add("hidden");
}

/**
 * A sign-in that could not even start is not a refused sign-in: a network or keyring problem says so
 * and what to do; anything else is the sign-in failing, with the host's words beneath.
 */
function showLoginFailure(reason: string): void {
  const cause = setupFailureCause([reason]);
  if (cause === "network" || cause === "keyring") {
    const advice = setupFailureAdvice(cause);
    setStatus(advice.cause, "error");
    setAction(advice.action);
    return;
  }
  setStatus("claude_auth_failed", "error");
  const line = byId("claude-auth-action");
  if (line) {
    line.removeAttribute("data-i18n");
    line.textContent = reason;
    line.classList.remove("hidden");
  }
}

/** The subscription button with a keyed text, so a language change keeps what it says. */
function setSubscriptionButton(key: string, enabled: boolean): void {
  const button = byId("claude-auth-subscription") as HTMLButtonElement | null;
  if (!button) return;
  button.setAttribute("data-i18n", key);
  button.textContent = translate(key);
  button.disabled = !enabled;
}

const browserTimer = {
  after(ms: number, fn: () => void): () => void {
    const id = setTimeout(fn, ms);
    return () => clearTimeout(id);
  },
};

async function loginWithSubscription(): Promise<void> {
  const log = byId("claude-auth-log");
  const status = byId("claude-auth-status");
  if (!log || !status || loginRunning) return;
  loginRunning = true;
  cancelPolling();
  setSubscriptionButton("claude_auth_logging_in", false);
  status.classList.add("hidden");
  setAction(null);
  log.classList.remove("hidden");
  log.textContent = "";
  appendSetupLog(log, translate("claude_auth_browser_open"));

  const channel = new Channel<SetupEvent>((event) => {
    if (event.type === "progress" && typeof event.message === "string") {
      appendSetupLog(log, event.message);
    } else if (event.type === "done" && !stopPolling) {
      showSetupStatus(status, translate("claude_auth_terminal_done"), "info", "claude_auth_terminal_done");
      stopPolling = startAuthPolling({
        check: checkClaudeAuth,
        timer: browserTimer,
        intervalMs: kPollIntervalMs,
        maxPolls: kMaxPolls,
        onAuthenticated: () => {
          showSetupStatus(status, translate("claude_auth_success"), "success", "claude_auth_success");
          setTimeout(() => location.reload(), kReloadAfterAuthMs);
        },
        onGiveUp: () => {
          stopPolling = null;
          loginRunning = false;
          setSubscriptionButton("claude_install_retry", true);
        },
      });
    }
  });
  try {
    await loginClaude(channel);
  } catch (err) {
    console.warn("[auth] login_claude failed:", errorText(err));
    cancelPolling();
    loginRunning = false;
    showLoginFailure(errorText(err));
    setSubscriptionButton("claude_auth_subscription", true);
  }
}

function apiKeyDeps() {
  return {
    hasBridge: hasBridge(),
    local: {
      get: () => localStorage.getItem(kStorageKeys.apiKey),
      remove: () => localStorage.removeItem(kStorageKeys.apiKey),
    },
    getApiKey,
    storeApiKey,
    warn: (message: string, err: unknown) => console.warn(message, errorText(err)),
  };
}

let savingKey = false;

/**
 * Saves the typed key in the system keyring, or with `keyFile` in vexlo's own key file. The keyring may
 * open a window of its own and wait for the person, so the screen says what it waits for and stays
 * usable meanwhile. A keyring that refuses, is locked, missing or does not answer is not a failed
 * sign-in: the screen says so and offers the key file; the typed key stays in the field until it is kept.
 */
async function saveApiKey(keyFile = false): Promise<void> {
  const input = byId("claude-auth-api-input") as HTMLInputElement | null;
  const statusLine = byId("claude-auth-status");
  const button = byId("claude-auth-api-btn") as HTMLButtonElement | null;
  const fallback = byId("claude-auth-key-file");
  const fallbackButton = byId("claude-auth-key-file-btn") as HTMLButtonElement | null;
  if (!input || !statusLine || savingKey) return;
  const key = input.value.trim();
  if (!key) return;
  savingKey = true;
  if (button) button.disabled = true;
  if (fallbackButton) fallbackButton.disabled = true;
  fallback?.classList.add("hidden");
  setAction(null);
  setStatus(keyFile ? "claude_auth_key_file_saving" : "claude_auth_keyring_waiting", "info");
  const outcome = await storeApiKeySafely(key, apiKeyDeps(), { keyFile });
  savingKey = false;
  if (outcome.stored) {
    input.value = "";
    // Nothing more to press: the reload runs the sign-in sequence on with the stored key.
    setStatus("claude_auth_api_saved", "success");
    setAction("claude_auth_api_continuing");
    setTimeout(() => location.reload(), kReloadAfterAuthMs);
    return;
  }
  if (button) button.disabled = false;
  if (fallbackButton) fallbackButton.disabled = false;
  if (outcome.noHost) {
    setStatus("claude_auth_api_no_host", "error");
    return;
  }
  if (keyFile) {
    setStatus("claude_auth_key_file_failed", "error", { error: outcome.reason });
    setAction(setupFailureCause([outcome.reason]) === "disk" ? setupFailureAdvice("disk").action : null);
    return;
  }
  setStatus("claude_auth_keyring_failed", "error");
  setAction("setup_action_keyring");
  const reason = byId("claude-auth-key-file-reason");
  if (reason) reason.textContent = outcome.reason;
  fallback?.classList.remove("hidden");
}

export function bindAuthScreen(): void {
  byId("claude-auth-subscription")?.addEventListener("click", () => {
    if (hasBridge()) void loginWithSubscription();
  });
  byId("claude-auth-api-btn")?.addEventListener("click", () => void saveApiKey());
  byId("claude-auth-key-file-btn")?.addEventListener("click", () => void saveApiKey(true));
  byId("claude-auth-api-input")?.addEventListener("keydown", (e) => {
    if (e.key === "Enter") void saveApiKey();
  });
}
