// A running job at a glance: a spinner on its tab (and on its panel), and a status line in its activity
// bar with the current step and how long the run has been going ("Running · Bash: npm test · 0:42"),
// "Stopping…" once a stop was asked for and "Stopped" for a moment after. The seconds come from one
// shared tick that exists only while some run does.
import { translate } from "../i18n";
import { RunClock, type TickClock } from "../logic/runClock";
import { panelFor, tabElement } from "./panelParts";

const kStoppedShownMs = 5_000;

const browserClock: TickClock = {
  now: () => Date.now(),
  every(ms, fn) {
    const id = setInterval(fn, ms);
    return () => clearInterval(id);
  },
};

const stopping = new Set<string>();
const stoppedTimers = new Map<string, ReturnType<typeof setTimeout>>();
const clock = new RunClock(browserClock, (ids) => ids.forEach(draw));

/** The activity bar where the project is on screen: its panel, else the main one while it is active. */
function barOf(projectId: string): HTMLElement | null {
  const panel = panelFor(projectId);
  if (panel) return panel.activityBar;
  return window.vexloActiveProjectId === projectId ? document.getElementById("activity-bar") : null;
}

function setPart(bar: HTMLElement, className: string, key: string | null, text?: string): void {
  const part = bar.querySelector<HTMLElement>(`.${className}`);
  if (!part) return;
  if (key) part.setAttribute("data-i18n", key);
  else part.removeAttribute("data-i18n");
  part.textContent = key ? translate(key) : (text ?? "");
}

function draw(projectId: string): void {
  const bar = barOf(projectId);
  if (!bar) return;
  const elapsed = clock.elapsed(projectId);
  bar.classList.toggle("running", elapsed !== null);
  if (elapsed === null) return;
  setPart(bar, "activity-state", stopping.has(projectId) ? null : "run_status_running");
  setPart(bar, "activity-elapsed", null, elapsed);
}

function markRunning(projectId: string, running: boolean): void {
  tabElement(projectId)?.classList.toggle("running", running);
  panelFor(projectId)?.column.classList.toggle("running", running);
}

export function runStarted(projectId: string): void {
  clearTimeout(stoppedTimers.get(projectId));
  stoppedTimers.delete(projectId);
  stopping.delete(projectId);
  clock.start(projectId);
  markRunning(projectId, true);
  barOf(projectId)?.classList.remove("stopped");
  draw(projectId);
}

/** A stop was asked for; the run has not ended yet. */
export function runStopping(projectId: string): void {
  if (clock.elapsed(projectId) === null) return;
  stopping.add(projectId);
  draw(projectId);
}

/** The run ended; a stopped one says so for a moment in its bar. */
export function runEnded(projectId: string, stopped: boolean): void {
  clock.stop(projectId);
  stopping.delete(projectId);
  markRunning(projectId, false);
  const bar = barOf(projectId);
  if (!bar) return;
  bar.classList.remove("running");
  setPart(bar, "activity-elapsed", null, "");
  if (!stopped) {
    setPart(bar, "activity-state", null, "");
    return;
  }
  setPart(bar, "activity-state", "run_status_stopped");
  bar.classList.add("active", "stopped");
  stoppedTimers.set(
    projectId,
    setTimeout(() => {
      stoppedTimers.delete(projectId);
      if (clock.elapsed(projectId) !== null) return;
      bar.classList.remove("active", "stopped");
      setPart(bar, "activity-state", null, "");
    }, kStoppedShownMs),
  );
}

/** Whether the project has a run going (the tab bar draws its spinner from this). */
export function isRunShown(projectId: string): boolean {
  return clock.elapsed(projectId) !== null;
}

/** Redraws the main bar for the project now in front (tab switch). */
export function refreshRunStatus(projectId: string | null): void {
  const bar = document.getElementById("activity-bar");
  bar?.classList.remove("running", "stopped");
  if (bar) {
    setPart(bar, "activity-state", null, "");
    setPart(bar, "activity-elapsed", null, "");
  }
  if (projectId) draw(projectId);
}
