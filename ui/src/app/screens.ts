// Screen switching and the two toolbar badges.
import { translate } from "../i18n";

export const kScreens = [
  // Shown by the markup until the cloud's first answer on who is signed in; never shown again.
  "start-section",
  "login-section",
  "verify-section",
  "claude-install-section",
  "claude-auth-section",
  "onboarding-section",
  "dashboard-section",
] as const;
export type ScreenId = (typeof kScreens)[number];

export function showScreen(id: ScreenId): void {
  for (const screen of kScreens) document.getElementById(screen)?.classList.remove("show");
  document.getElementById(id)?.classList.add("show");
  // Buffered, so a start-up measurement attached late still sees when each screen came.
  performance.mark(`screen:${id}`);
}

export function currentScreen(): ScreenId | null {
  return kScreens.find((id) => document.getElementById(id)?.classList.contains("show")) ?? null;
}

let cloudOnline = false;
let storageProblemKey: string | null = null;

export function setCloudStatus(online: boolean): void {
  cloudOnline = online;
  drawCloudBadge();
}

/** A write problem of the cloud (the key of its line) wins over "Connected" until it is cleared with null. */
export function setCloudStorageProblem(key: string | null): void {
  storageProblemKey = key;
  drawCloudBadge();
}

function drawCloudBadge(): void {
  const dot = document.getElementById("firebase-dot");
  const text = document.getElementById("firebase-text");
  const problem = storageProblemKey;
  if (dot) dot.className = `toolbar-dot ${cloudOnline && !problem ? "online" : "error"}`;
  if (text) {
    // Keyed, so a later language change rewrites it correctly.
    const key = problem ? "toolbar_not_saving" : cloudOnline ? "toolbar_connected" : "toolbar_disconnected";
    text.setAttribute("data-i18n", key);
    text.textContent = translate(key);
  }
  const badge = text?.parentElement;
  if (badge) {
    if (problem) {
      badge.setAttribute("data-i18n-title", problem);
      badge.setAttribute("title", translate(problem));
    } else {
      badge.removeAttribute("data-i18n-title");
      badge.removeAttribute("title");
    }
  }
}

type ListenerState = "online" | "listening";
let lastListener: { state: ListenerState; key: string | null; params: Record<string, unknown> | undefined } | null = null;

/**
 * Shows the listener badge. Callers that pass the text's key let a language change redraw the badge in
 * the new language; a badge with free text keeps it until the next update.
 */
export function setListenerStatus(
  state: ListenerState,
  text: string,
  key: string | null = null,
  params?: Record<string, unknown>,
): void {
  const dot = document.getElementById("listener-dot");
  const label = document.getElementById("listener-text");
  if (dot) dot.className = `toolbar-dot ${state}`;
  if (label) {
    label.removeAttribute("data-i18n");
    label.textContent = text;
  }
  lastListener = { state, key, params };
}

/** Redraws the listener badge in the current language after a language change. */
export function redrawListenerStatus(): void {
  const last = lastListener;
  if (last?.key) setListenerStatus(last.state, translate(last.key, last.params), last.key, last.params);
}

/** Back to the initial "Idle" badge with a plain dot, as before any listener reported. */
export function resetListenerStatus(): void {
  lastListener = null;
  const dot = document.getElementById("listener-dot");
  const label = document.getElementById("listener-text");
  if (dot) dot.className = "toolbar-dot";
  if (label) {
    label.setAttribute("data-i18n", "toolbar_idle");
    label.textContent = translate("toolbar_idle");
  }
}
