// The suggestion to compact a long conversation, in the main column and in a project's panel.
import { translate } from "../i18n";
import { panelFor } from "./panelParts";

const kCompactSuggestChars = 40_000;

function wanted(projectId: string): boolean {
  const state = window.vexloTabState.get(projectId);
  return !!state && state.charCount >= kCompactSuggestChars && !state.compactDismissed;
}

function show(banner: HTMLElement, text: HTMLElement | null, action: HTMLElement | null, on: boolean): void {
  banner.classList.toggle("hidden", !on);
  if (!on) return;
  if (text) text.textContent = translate("compact_banner_text");
  if (action) action.textContent = translate("compact_banner_action");
}

/** Shows or hides the banner of the project wherever it is on screen. */
export function refreshCompactBanner(projectId?: string | null): void {
  const id = projectId === undefined || projectId === null ? window.vexloActiveProjectId : projectId;
  const mainBanner = document.getElementById("compact-banner");
  if (mainBanner && (id === null || id === window.vexloActiveProjectId)) {
    show(mainBanner, document.getElementById("compact-banner-text"), document.getElementById("compact-banner-action"), id !== null && wanted(id));
  }
  const panel = panelFor(id);
  if (panel && id) show(panel.compactBanner, panel.compactBannerText, panel.compactBannerAction, wanted(id));
}

export function dismissCompactBanner(projectId: string): void {
  const state = window.vexloTabState.get(projectId);
  if (state) state.compactDismissed = true;
  refreshCompactBanner(projectId);
}

/** The main banner's buttons act on whichever project is active when clicked. */
export function bindMainCompactBanner(compact: (projectId: string) => void): void {
  document.getElementById("compact-banner-action")?.addEventListener("click", () => {
    if (window.vexloActiveProjectId) compact(window.vexloActiveProjectId);
  });
  document.getElementById("compact-banner-dismiss")?.addEventListener("click", () => {
    if (window.vexloActiveProjectId) dismissCompactBanner(window.vexloActiveProjectId);
  });
}
