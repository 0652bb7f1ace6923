// The run's status document: steps and the task list, written at most once per 500 ms of quiet and
// once more at the end. Mirror writes only report progress; their failures are ignored.
import { updateDocument, deleteDocument, fieldDeletion } from "../cloud/writes";
import { Coalescer } from "../logic/saveCoalescer";
import { waitingApprovals } from "./approvals";
import { runExtras, tabStateOf } from "./runState";
import { visibilityStatusFields } from "./runVisibility";

const kStatusQuietMs = 500;

function statusPath(projectId: string): string | null {
  const ref = tabStateOf(projectId).statusDocRef;
  return typeof ref === "string" ? ref : null;
}

async function writeStatus(projectId: string): Promise<void> {
  const extras = runExtras(projectId);
  if (!extras.statusDirty) return;
  extras.statusDirty = false;
  const path = statusPath(projectId);
  if (!path) return;
  const state = tabStateOf(projectId);
  const fields: Record<string, unknown> = { steps: state.currentSteps.map((s) => ({ text: s.text, done: s.done })) };
  if (state.todos.length > 0) fields["todos"] = state.todos;
  // Retries, rate limits and waiting requests, so a phone shows more than "thinking" for minutes.
  Object.assign(fields, visibilityStatusFields(projectId, fieldDeletion), { approvalsWaiting: waitingApprovals(projectId) });
  await updateDocument(path, fields).catch(() => undefined);
}

/** The status lags behind the run: (re)start its 500 ms write timer. */
export function markStatusDirty(projectId: string): void {
  const extras = runExtras(projectId);
  extras.statusDirty = true;
  if (!extras.statusMirror) {
    extras.statusMirror = new Coalescer(kStatusQuietMs, () => writeStatus(projectId), {
      setTimeout: (fn, ms) => window.setTimeout(fn, ms),
      clearTimeout: (handle) => window.clearTimeout(handle as number),
    });
  }
  extras.statusMirror.request();
}

/** End of a run: the last lagging write, then the document goes. */
export async function finishStatus(projectId: string): Promise<void> {
  const extras = runExtras(projectId);
  extras.statusMirror?.cancel();
  await writeStatus(projectId);
  const path = statusPath(projectId);
  if (path) await deleteDocument(path).catch(() => undefined);
  tabStateOf(projectId).statusDocRef = null;
}
