// Usage asked for by a phone: answered once per request, by the desktop it names (or every desktop of
// the user when it names none), always ending with the request flag cleared. Also the report of a
// usage window that has started over, after each usage refresh of the settings panel.
import { page } from "../app/pageState";
import type { SessionContext } from "../app/hooks";
import { sessionResources } from "../app/sessionResources";
import { serverTime, watchDoc, writeDoc } from "../cloud/documents";
import { errorText } from "../host/bridge";
import { getUsage } from "../host/hostCommands";
import { usageRequestToAnswer } from "../logic/remoteRequests";
import { UsageResetTracker } from "../logic/usageReset";
import { userSettingPath } from "./paths";

let lastHandledMs = 0;

async function answerUsageRequest(uid: string): Promise<void> {
  try {
    const usage = await getUsage();
    await writeDoc(userSettingPath(uid, "usageData"), { ...usage, updatedAt: serverTime(), error: null }, { merge: false });
  } catch (err) {
    try {
      await writeDoc(userSettingPath(uid, "usageData"), { error: errorText(err), updatedAt: serverTime() }, { merge: true });
    } catch (writeErr) {
      console.error("[Usage] Failed to write error:", writeErr);
    }
  }
  try {
    await writeDoc(userSettingPath(uid, "usageRequest"), { requested: false }, { merge: true });
  } catch (err) {
    console.error("[Usage] Failed to clear request flag:", err);
  }
}

export function startUsageRequestListener(ctx: SessionContext): void {
  const uid = ctx.user.uid;
  const stop = watchDoc(
    userSettingPath(uid, "usageRequest"),
    (data) => {
      const at = usageRequestToAnswer(data, ctx.desktopId, lastHandledMs);
      if (at === null || !ctx.isCurrent()) return;
      // Recorded before the first wait: the snapshot of our own flag clearing is not a new request.
      lastHandledMs = at;
      void answerUsageRequest(uid);
    },
    (err) => console.error("[Usage] Listen error:", err),
  );
  sessionResources.track("usageRequestListener", () => {
    stop();
    lastHandledMs = 0;
  });
}

const resetTracker = new UsageResetTracker();

/** After a successful usage refresh: reports a window that has just started over. */
export async function checkUsageReset(usage: Record<string, unknown>): Promise<void> {
  const report = resetTracker.check(usage);
  const user = page.currentUser;
  if (!report || !user) return;
  try {
    await writeDoc(userSettingPath(user.uid, "usageAlert"), { ...report, updatedAt: serverTime() }, { merge: true });
  } catch (err) {
    console.error("checkUsageReset write failed:", err);
  }
}
