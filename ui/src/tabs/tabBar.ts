// The tab bar, activation of a project and removal of a project's view.
import "../styles/tabs.css";
import { page, type TabState } from "../app/pageState";
import { ensureTabState, renderEmptyTabBar } from "../app/tabState";
import { translate } from "../i18n";
import { tabOrder } from "../logic/projectOrder";
import { setSendButtonMode } from "../composer/sendButton";
import { fitTextArea, kMainInputMaxHeight, mainInput } from "../composer/textArea";
import { showActivityOf } from "../view/activity";
import { isRunShown } from "../view/runStatus";
import { refreshCompactBanner } from "../view/compactBanner";
import { forceScrollToBottom } from "../view/conversation";
import { hideTodos, renderTodos } from "../view/todos";
import { viewActions } from "./viewActions";

const kMaxDetached = 2;

/** Hooks the panel module fills in, so that the two modules need not import each other. */
export const panelHooks = {
  detach: (_projectId: string): void => undefined,
  reattach: (_projectId: string): void => undefined,
  removePanel: (_projectId: string): void => undefined,
};

function projectLabel(projectId: string): string {
  return page.projectMap.get(projectId)?.name || projectId;
}

function arrow(text: string, titleKey: string, onClick: () => void): HTMLButtonElement {
  const button = document.createElement("button");
  button.className = "tab-arrow";
  button.textContent = text;
  button.title = translate(titleKey);
  button.addEventListener("click", (e) => {
    e.stopPropagation();
    onClick();
  });
  return button;
}

export function renderTabBar(): void {
  const bar = document.getElementById("tab-bar");
  if (!bar) return;
  const label = document.getElementById("main-header-label");
  const active = window.vexloActiveProjectId;
  if (label) label.textContent = active ? projectLabel(active) : "";
  if (page.projectMap.size === 0) {
    renderEmptyTabBar();
    return;
  }
  document.body.classList.remove("no-projects");
  const detached = window.vexloDetachedTabs;
  for (const id of detached) {
    const panelLabel = window.vexloPanelElements.get(id)?.column.querySelector(".panel-label");
    if (panelLabel) panelLabel.textContent = projectLabel(id);
  }
  const refs = [...page.projectMap].map(([id, entry]) => ({ id, name: entry.name, path: entry.path }));
  const tabs = tabOrder(refs, detached).map((id) => {
    const entry = page.projectMap.get(id);
    const state = ensureTabState(id);
    const isDetached = detached.has(id);
    const tab = document.createElement("div");
    tab.className = "tab";
    tab.setAttribute("data-id", id);
    if (isDetached) tab.classList.add("detached");
    else if (id === active) tab.classList.add("active");
    if (state.activity && id !== active && !isDetached) tab.classList.add("has-activity");
    if (isRunShown(id)) tab.classList.add("running");
    if (isDetached) tab.appendChild(arrow("▼", "panel_reattach", () => panelHooks.reattach(id)));
    const name = document.createElement("span");
    name.className = "tab-label";
    name.textContent = `${entry?.teamMode ? "👥 " : ""}${projectLabel(id)}`;
    tab.appendChild(name);
    if (!isDetached) {
      if (detached.size < kMaxDetached) tab.appendChild(arrow("▶", "panel_detach", () => panelHooks.detach(id)));
      tab.addEventListener("click", () => activateProject(id));
    }
    return tab;
  });
  bar.replaceChildren(...tabs);
}

function showInputDraft(state: TabState): void {
  const input = mainInput();
  if (!input) return;
  input.value = state.inputDraft;
  fitTextArea(input, kMainInputMaxHeight, state.inputDraft !== "");
}

export function activateProject(projectId: string): void {
  const entry = page.projectMap.get(projectId);
  if (!entry || window.vexloDetachedTabs.has(projectId)) return;
  const state = ensureTabState(projectId);
  const previous = window.vexloActiveProjectId;
  const input = mainInput();
  if (previous && input) {
    const prevState = window.vexloTabState.get(previous);
    if (prevState) prevState.inputDraft = input.value;
  }
  for (const other of window.vexloTabState.values()) {
    if (other.conversationEl.parentElement?.id === "tab-content") other.conversationEl.classList.remove("active");
  }
  window.vexloActiveProjectId = projectId;
  document.getElementById("main-mcp-sheet")?.classList.add("hidden");
  state.conversationEl.classList.add("active");
  const label = document.getElementById("main-header-label");
  if (label) label.textContent = projectLabel(projectId);

  document.getElementById("header-actions")?.classList.toggle("hidden", entry.isTeamMember);
  document.getElementById("team-leave-btn")?.classList.toggle("hidden", !entry.isTeamMember);
  viewActions.onProjectActivated(projectId, entry);

  showInputDraft(state);
  showActivityOf(projectId);
  if (state.todos.length > 0) renderTodos(state.todos);
  else hideTodos();
  showMainPins(projectId);
  refreshCompactBanner(projectId);
  setSendButtonMode(page.runningProjects.has(projectId) ? "stop" : "send", projectId);

  const bar = document.getElementById("tab-bar");
  for (const tab of bar?.querySelectorAll<HTMLElement>(".tab") ?? []) {
    const mine = tab.dataset["id"] === projectId;
    if (mine) tab.classList.remove("has-activity");
    tab.classList.toggle("active", mine && !tab.classList.contains("detached"));
  }
  forceScrollToBottom(state.conversationEl);
  input?.focus();
}

export function showMainPins(projectId: string | null): void {
  const sheet = document.getElementById("main-pins-sheet");
  if (!sheet) return;
  if (!projectId) {
    sheet.classList.add("hidden");
    return;
  }
  viewActions.showPins(projectId, sheet, document.getElementById("main-pins-badge"));
}

function firstAttachedProject(): string | null {
  for (const id of page.projectMap.keys()) if (!window.vexloDetachedTabs.has(id)) return id;
  return null;
}

/** The main column without a project: nothing active, no bars, an empty input. */
export function clearMainColumn(): void {
  window.vexloActiveProjectId = null;
  for (const state of window.vexloTabState.values()) {
    if (state.conversationEl.parentElement?.id === "tab-content") state.conversationEl.classList.remove("active");
  }
  showActivityOf(null);
  hideTodos();
  showMainPins(null);
  refreshCompactBanner(null);
  setSendButtonMode("send", null);
  const input = mainInput();
  if (input) {
    input.value = "";
    fitTextArea(input, kMainInputMaxHeight, false);
  }
  const label = document.getElementById("main-header-label");
  if (label) label.textContent = "";
}

/** Activates the first attached project of the map, or leaves the main column empty. */
export function activateFirstAttached(): void {
  const next = firstAttachedProject();
  if (next) activateProject(next);
  else clearMainColumn();
}

export function removeProjectView(projectId: string): void {
  if (window.vexloDetachedTabs.has(projectId)) {
    window.vexloDetachedTabs.delete(projectId);
    panelHooks.removePanel(projectId);
  }
  window.vexloTabState.get(projectId)?.conversationEl.remove();
  window.vexloTabState.delete(projectId);
  if (window.vexloActiveProjectId === projectId) {
    window.vexloActiveProjectId = null;
    activateFirstAttached();
  }
  renderTabBar();
}

/** Called after every project snapshot: drop views of projects that left, rebuild, activate. */
export function afterProjectSnapshot(): void {
  for (const id of [...window.vexloTabState.keys()]) {
    if (!page.projectMap.has(id)) removeProjectView(id);
  }
  renderTabBar();
  projectListHooks.render();
  const active = window.vexloActiveProjectId;
  // The first project of the map, or the first attached one when the first is in a panel.
  if (page.projectMap.size > 0 && (!active || !page.projectMap.has(active))) activateFirstAttached();
}

/** The settings project list registers its redraw here. */
export const projectListHooks = { render: (): void => undefined };
