// A project's run-scoped state beyond the shared tab-state record: the text waiting to become a step,
// the markdown of the current text block, the answer's pending attachments, the status mirror and
// the stop bookkeeping.
import { blankTabState, ensureTabState } from "../app/tabState";
import { page, type TabState } from "../app/pageState";
import type { ToolStep } from "../logic/answerDetails";
import type { CalendarData, EmailData, ShareData } from "../logic/directives";
import type { Question } from "../logic/questions";
import type { Coalescer } from "../logic/saveCoalescer";

export interface SendFileData {
  name: string;
  size: number;
  storagePath: string;
  downloadURL: string;
  expireAt: string;
  downloaded: false;
  expired: false;
}

export interface RunExtras {
  pendingStepText: string;
  /** Raw markdown of the answer's current text block (a tool use starts a new one). */
  blockMarkdown: string;
  pendingEmail: EmailData | null;
  pendingCalendar: CalendarData | null;
  pendingShare: ShareData | null;
  pendingSendfile: SendFileData | null;
  /** The upload started by a send-file marker, waited for before the answer is written. */
  sendfileUpload: Promise<void> | null;
  statusMirror: Coalescer | null;
  statusDirty: boolean;
  stopWatcher: (() => void) | null;
  /** A stop was issued for the current run: whatever error it ends with, it counts as stopped. */
  stopIssued: boolean;
  /** The run's tools and the questions Claude asked, for the answer document the phones read. */
  toolSteps: ToolStep[];
  questions: Question[];
}

const extras = new Map<string, RunExtras>();

function freshExtras(): RunExtras {
  return {
    pendingStepText: "",
    blockMarkdown: "",
    pendingEmail: null,
    pendingCalendar: null,
    pendingShare: null,
    pendingSendfile: null,
    sendfileUpload: null,
    statusMirror: null,
    statusDirty: false,
    stopWatcher: null,
    stopIssued: false,
    toolSteps: [],
    questions: [],
  };
}

export function runExtras(projectId: string): RunExtras {
  let e = extras.get(projectId);
  if (!e) {
    e = freshExtras();
    extras.set(projectId, e);
  }
  return e;
}

/** Ends what a run left behind (timer, watcher) and starts the project's extras afresh. */
export function clearRunExtras(projectId: string): void {
  const e = extras.get(projectId);
  if (e) {
    e.statusMirror?.cancel();
    try {
      e.stopWatcher?.();
    } catch (err) {
      console.warn("[runClaudeCode] stop watcher end failed:", err);
    }
  }
  extras.set(projectId, freshExtras());
}

export function forgetAllRunExtras(): void {
  for (const id of [...extras.keys()]) clearRunExtras(id);
  extras.clear();
}

/**
 * The project's tab state. A run that outlives its project's view (the user signed out, the project
 * was deleted) gets a detached record, so it never brings a stale view back onto the page.
 */
export function tabStateOf(projectId: string): TabState {
  const existing = window.vexloTabState.get(projectId);
  if (existing) return existing;
  if (page.projectMap.has(projectId)) return ensureTabState(projectId);
  return blankTabState(document.createElement("div"));
}
