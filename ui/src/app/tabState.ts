// Per-project view records. A record and its conversation element are created together, the first
// time a project needs a view, and removed together.
import { translate } from "../i18n";
import { page, type TabState } from "./pageState";

function tabContent(): HTMLElement {
  const el = document.getElementById("tab-content");
  if (!el) throw new Error("tab-content missing");
  return el;
}

export function ensureTabState(projectId: string): TabState {
  const existing = window.vexloTabState.get(projectId);
  if (existing) return existing;
  const conversationEl = document.createElement("div");
  conversationEl.className = "conversation";
  conversationEl.id = `conv-${projectId}`;
  // Reachable from the keyboard, so a long conversation can be scrolled without a mouse.
  conversationEl.tabIndex = 0;
  conversationEl.setAttribute("role", "log");
  conversationEl.setAttribute("aria-label", translate("a11y_conversation"));
  conversationEl.setAttribute("data-i18n-aria-label", "a11y_conversation");
  tabContent().appendChild(conversationEl);
  const state = blankTabState(conversationEl);
  window.vexloTabState.set(projectId, state);
  return state;
}

/** A project's view record before anything happened in it. */
export function blankTabState(conversationEl: HTMLElement): TabState {
  return {
    conversationEl,
    assistantContainer: null,
    sentTexts: new Set(),
    inputDraft: "",
    activity: null,
    todos: [],
    pins: [],
    pinsUnsub: null,
    processedPinKeys: new Set(),
    statusDocRef: null,
    currentSteps: [],
    modelShown: false,
    lastSessionId: null,
    charCount: 0,
    compactDismissed: false,
  };
}

/** Stops every tab's pins listener (part of stopping a session). */
export function stopAllPinsListeners(): void {
  for (const state of window.vexloTabState.values()) {
    if (state.pinsUnsub) {
      try {
        state.pinsUnsub();
      } catch (err) {
        console.warn("[session] Pins listener stop failed:", err);
      }
      state.pinsUnsub = null;
    }
  }
}

/**
 * Drops the previous user's projects and views so that the next sign-in starts from an empty project
 * map and never shows one account's conversations to another.
 */
export function clearProjectViews(): void {
  for (const [projectId, state] of window.vexloTabState) {
    state.conversationEl.remove();
    window.vexloTabState.delete(projectId);
  }
  for (const panel of window.vexloPanelElements.values()) panel.column.remove();
  window.vexloPanelElements.clear();
  window.vexloDetachedTabs.clear();
  window.vexloActiveProjectId = null;
  page.projectMap.clear();
  page.promptQueues.clear();
  renderEmptyTabBar();
  const label = document.getElementById("main-header-label");
  if (label) label.textContent = "";
}

/** The tab bar of an empty project map: one hint to add a project. */
export function renderEmptyTabBar(): void {
  const tabBar = document.getElementById("tab-bar");
  if (!tabBar) return;
  const empty = document.createElement("div");
  empty.className = "tab-empty";
  empty.setAttribute("data-i18n", "tab_no_project");
  empty.textContent = translate("tab_no_project");
  tabBar.replaceChildren(empty);
  // The dashboard's middle shows its first steps instead of an empty conversation.
  document.body.classList.add("no-projects");
}
