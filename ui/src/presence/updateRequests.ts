// Updates asked for by a phone, handled through the host's updater facility with every phase written
// to this desktop's update status; and the repair of a status left in the middle by a restart.
import type { SessionContext } from "../app/hooks";
import { sessionResources } from "../app/sessionResources";
import { readDoc, serverTime, watchDoc, writeDoc } from "../cloud/documents";
import { errorText } from "../host/bridge";
import { restartProgram } from "../host/hostCommands";
import { checkUpdate, downloadAndInstall, releaseUpdate, type UpdateRecord } from "../host/updaterCommands";
import { updateRequestToHandle } from "../logic/remoteRequests";
import { hostInfo } from "./hostInfo";
import { updateRequestPath, updateStatusPath, userSettingPath } from "./paths";

const kRestartDelayMs = 1_500;
let lastHandledMs = 0;

/** Progress events are not reported to the phone, only the phases; the handle is released either way. */
async function installAndRelease(update: UpdateRecord): Promise<void> {
  try {
    await downloadAndInstall(update, () => undefined);
  } finally {
    await releaseUpdate(update).catch(() => undefined);
  }
}

type Phase = "checking" | "available" | "downloading" | "restarting" | "no_update" | "error" | "completed";

function status(phase: Phase, extra: { version?: string; error?: string | null } = {}): Record<string, unknown> {
  return { phase, ...(extra.version !== undefined ? { version: extra.version } : {}), error: extra.error ?? null, updatedAt: serverTime() };
}

async function handleUpdateRequest(uid: string, desktopId: string): Promise<void> {
  const statusPath = updateStatusPath(uid, desktopId);
  const write = (doc: Record<string, unknown>): Promise<void> => writeDoc(statusPath, doc, { merge: false });
  try {
    await write(status("checking"));
    const update = await checkUpdate();
    if (!update) {
      await write(status("no_update"));
    } else {
      await write(status("available", { version: update.version }));
      await write(status("downloading", { version: update.version }));
      await installAndRelease(update);
      await write(status("restarting", { version: update.version }));
      window.setTimeout(() => {
        restartProgram().catch((err: unknown) => console.error("[RemoteUpdate] Restart failed:", errorText(err)));
      }, kRestartDelayMs);
    }
  } catch (err) {
    try {
      await write(status("error", { error: errorText(err) }));
    } catch (writeErr) {
      console.error("[RemoteUpdate] Failed to write error:", writeErr);
    }
  }
  try {
    await writeDoc(updateRequestPath(uid, desktopId), { requested: false }, { merge: true });
  } catch (err) {
    console.error("[RemoteUpdate] Failed to clear request flag:", err);
  }
}

export function startUpdateRequestListener(ctx: SessionContext): void {
  const { uid } = ctx.user;
  const stop = watchDoc(
    updateRequestPath(uid, ctx.desktopId),
    (data) => {
      const at = updateRequestToHandle(data, lastHandledMs);
      if (at === null || !ctx.isCurrent()) return;
      lastHandledMs = at;
      void handleUpdateRequest(uid, ctx.desktopId);
    },
    (err) => console.error("[RemoteUpdate] Listen error:", err),
  );
  sessionResources.track("updateRequestListener", () => {
    stop();
    lastHandledMs = 0;
  });
}

const isStale = (data: Record<string, unknown> | null): boolean =>
  data?.["phase"] === "restarting" || data?.["phase"] === "downloading";

/** A status left in downloading or restarting by a restart is marked completed with the running version. */
export async function clearStaleUpdateStatus(ctx: SessionContext): Promise<void> {
  try {
    const { version } = await hostInfo();
    const own = updateStatusPath(ctx.user.uid, ctx.desktopId);
    if (isStale(await readDoc(own))) {
      await writeDoc(own, status("completed", { version }), { merge: false });
      console.log("[RemoteUpdate] Cleared stale updateStatus → completed");
    }
    const older = userSettingPath(ctx.user.uid, "updateStatus");
    if (isStale(await readDoc(older))) await writeDoc(older, status("completed", { version }), { merge: false });
  } catch (err) {
    console.warn("[RemoteUpdate] Failed to clear updateStatus:", err);
  }
}
