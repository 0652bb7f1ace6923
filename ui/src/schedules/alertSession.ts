// The session's alert runner: this user's enabled alerts for this desktop, fired at their minute and run
// one at a time (runs already fired finish after sign-out).
import type { SessionContext } from "../app/hooks";
import { sessionResources } from "../app/sessionResources";
import { serverTime } from "../cloud/documents";
import { runQuery } from "../cloud/queries";
import { updateDocument } from "../cloud/writes";
import { errorText } from "../host/bridge";
import { AlertRunner } from "../logic/scheduleRunners";
import { runAlert } from "./alertRun";
import { pageClock } from "./pageClock";

export function startAlertRunner(ctx: SessionContext): void {
  if (!ctx.desktopId) return;
  const uid = ctx.user.uid;
  const runner = new AlertRunner({
    clock: pageClock,
    enabledAlerts: async () =>
      (
        await runQuery(`users/${uid}/alerts`, {
          where: [
            { field: "enabled", op: "==", value: true },
            { field: "desktopId", op: "==", value: ctx.desktopId },
          ],
        })
      ).map((d) => ({ id: d.id, data: d.data })),
    markFired: (item, once) =>
      updateDocument(`users/${uid}/alerts/${item.id}`, once ? { lastExecutedAt: serverTime(), enabled: false } : { lastExecutedAt: serverTime() }),
    run: (item) => runAlert(uid, item),
    onCheckError: (err) => console.error("[Alert] Error checking alerts:", errorText(err)),
  });
  runner.start();
  sessionResources.track("alertRunner", () => runner.stop());
}
