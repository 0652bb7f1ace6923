// The current activity of a project's run: kept in its tab state, shown in the bar of the place where
// the project is on screen (main column or panel), and marked on a background tab.
import { panelFor, tabElement } from "./panelParts";
import { refreshRunStatus } from "./runStatus";

type ProjectArg = string | null | undefined;

function showMainActivity(text: string | null): void {
  const bar = document.getElementById("activity-bar");
  const label = document.getElementById("activity-text");
  if (!bar || !label) return;
  label.textContent = text ?? "";
  bar.classList.toggle("active", text !== null);
}

export function setActivity(text: string, projectId?: ProjectArg): void {
  const active = window.vexloActiveProjectId;
  const id = projectId === undefined ? active : projectId;
  if (id) {
    const state = window.vexloTabState.get(id);
    if (state) state.activity = text;
    if (id !== active) tabElement(id)?.classList.add("has-activity");
    const panel = panelFor(id);
    if (panel) {
      panel.activityText.textContent = text;
      panel.activityBar.classList.add("active");
      return;
    }
  }
  if (id === active || (!id && !active)) showMainActivity(text);
}

export function clearActivity(projectId?: ProjectArg): void {
  const active = window.vexloActiveProjectId;
  const id = projectId === undefined ? active : projectId;
  if (id) {
    const state = window.vexloTabState.get(id);
    if (state) state.activity = null;
    const panel = panelFor(id);
    if (panel) {
      panel.activityBar.classList.remove("active");
      panel.activityText.textContent = "";
      return;
    }
  }
  if (id === active || (!id && !active)) showMainActivity(null);
}

/** Shows a stored activity in the main bar (activation) or hides the bar. */
export function showActivityOf(projectId: string | null): void {
  const text = projectId ? (window.vexloTabState.get(projectId)?.activity ?? null) : null;
  showMainActivity(text);
  refreshRunStatus(projectId);
}
