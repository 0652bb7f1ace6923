// The session's schedule runner: the desktop's own served projects, their pending schedules, the host's
// admission (a paired device's signature or this desktop's seal, claimed before it runs), and the send
// into the project's queue as an ordinary prompt with source "schedule".
import { page } from "../app/pageState";
import type { SessionContext } from "../app/hooks";
import { sessionResources } from "../app/sessionResources";
import { serverTime } from "../cloud/documents";
import { runQuery } from "../cloud/queries";
import { addDocument, updateDocument } from "../cloud/writes";
import { errorText } from "../host/bridge";
import { admitSchedule, isProjectAdopted } from "../host/trustCommands";
import { translate } from "../i18n";
import { scheduleRunMode } from "../logic/alertRules";
import { readSignature } from "../logic/deviceSigning";
import { ScheduleRunner, type OwnProject } from "../logic/scheduleRunners";
import { queuePrompt } from "../remote/pipeline";
import { markSent } from "../remote/sentTexts";
import { appendSystemLog } from "../view/conversation";
import { pageClock } from "./pageClock";

async function ownProjects(uid: string): Promise<OwnProject[]> {
  const own: OwnProject[] = [];
  for (const [projectId, entry] of page.projectMap) {
    // A team project in which this user is only a member runs on its owner's desktop.
    if (entry.isTeamMember || !entry.path) continue;
    if (entry.teamMode && entry.teamOwnerUid !== null && entry.teamOwnerUid !== uid) continue;
    if (await isProjectAdopted(projectId, entry.path).catch(() => false)) own.push({ projectId, folder: entry.path });
  }
  return own;
}

export function startScheduleRunner(ctx: SessionContext): void {
  const uid = ctx.user.uid;
  const runner = new ScheduleRunner({
    clock: pageClock,
    ownProjects: () => ownProjects(uid),
    // Only the status is filtered in the query; the time is compared here, with the runner's clock.
    dueSchedules: async (projectId) =>
      (await runQuery(`projects/${projectId}/schedules`, { where: [{ field: "status", op: "==", value: "pending" }] })).map((d) => ({
        id: d.id,
        data: d.data,
      })),
    admit: (projectId, item, entry) => {
      if (scheduleRunMode(entry) === null) return Promise.resolve({ run: false, reason: "bad-mode" });
      return admitSchedule({
        projectId,
        scheduleId: item.id,
        message: entry.message,
        scheduledAt: entry.scheduledAt,
        permissionMode: entry.permissionMode,
        ...(readSignature(item.data) ?? {}),
      });
    },
    send: async (project, item, entry) => {
      const { projectId, folder } = project;
      await updateDocument(`projects/${projectId}/schedules/${item.id}`, { status: "executed", executedAt: serverTime() });
      markSent(projectId, entry.message);
      const messageId = await addDocument(`projects/${projectId}/messages`, {
        role: "user",
        type: "text",
        text: entry.message,
        time: serverTime(),
        source: "schedule",
      });
      queuePrompt(projectId, entry.message, "schedule", folder, messageId, scheduleRunMode(entry) ?? "read_only");
      appendSystemLog(translate("log_schedule_sent", { text: entry.message.slice(0, 60) }), projectId);
    },
    refuse: async (projectId, item, reason) => {
      appendSystemLog(translate("log_schedule_refused", { reason }), projectId);
      await updateDocument(`projects/${projectId}/schedules/${item.id}`, { status: "refused", refusedReason: reason }).catch(
        (err: unknown) => console.warn("[Schedule] refusal not stored:", errorText(err)),
      );
    },
    onProjectError: (projectId, err) => console.error(`[Schedule] Error checking project ${projectId}:`, errorText(err)),
  });
  runner.start();
  sessionResources.track("scheduleRunner", () => runner.stop());
}
