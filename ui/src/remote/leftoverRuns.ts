// Claude Code runs an earlier start of the program left running (it was killed or crashed) are
// stopped by the host as it starts; each gets one line in its project's log once that project shows.
import { leftoverRuns } from "../host/runCommands";
import { translate } from "../i18n";
import { appendSystemLog } from "../view/conversation";

// The host hands the list out once; the page keeps what it has not logged yet.
let leftovers: Promise<Map<string, number[]>> | null = null;

function fetchLeftovers(): Promise<Map<string, number[]>> {
  leftovers ??= leftoverRuns().then(
    (runs) => {
      const byProject = new Map<string, number[]>();
      for (const run of Array.isArray(runs) ? runs : []) {
        if (typeof run?.projectId !== "string" || typeof run.pid !== "number") continue;
        byProject.set(run.projectId, [...(byProject.get(run.projectId) ?? []), run.pid]);
      }
      return byProject;
    },
    () => new Map<string, number[]>(),
  );
  return leftovers;
}

/** Logs, in the project's conversation, the leftover runs of it the host stopped at this start. */
export function logLeftoverRuns(projectId: string): void {
  void fetchLeftovers().then((byProject) => {
    const pids = byProject.get(projectId);
    if (!pids) return;
    byProject.delete(projectId);
    for (const pid of pids) appendSystemLog(translate("log_leftover_run_stopped", { pid }), projectId);
  });
}
