// The session's heartbeat: the logic's beat with the page's timers, probe, presence write and badge.
import { page } from "../app/pageState";
import { setCloudStatus } from "../app/screens";
import type { SessionContext } from "../app/hooks";
import { sessionResources } from "../app/sessionResources";
import { serverTime } from "../cloud/documents";
import { updateDocument } from "../cloud/writes";
import { Heartbeat } from "../logic/heartbeat";
import { resubscribeAll } from "../remote/messageListener";
import { hostInfo } from "./hostInfo";
import { probeNetwork } from "./networkProbe";
import { desktopPath } from "./paths";

export async function startHeartbeat(ctx: SessionContext): Promise<void> {
  if (!ctx.desktopId) return;
  const { probeUrl } = await hostInfo();
  if (!ctx.isCurrent()) return;
  const path = desktopPath(ctx.user.uid, ctx.desktopId);
  const heartbeat = new Heartbeat({
    clock: {
      setInterval: (fn, ms) => window.setInterval(fn, ms),
      clearInterval: (handle) => window.clearInterval(handle as number),
    },
    probe: () => probeNetwork(probeUrl),
    // A desktop document deleted by a phone stays deleted: updating a missing document fails, quietly.
    writeBeat: () => updateDocument(path, { lastSeen: serverTime(), isFocused: document.visibilityState === "visible" }),
    wentOffline: () => {
      page.cloudOffline = true;
      setCloudStatus(false);
    },
    backOnline: () => {
      page.cloudOffline = false;
      setCloudStatus(true);
      try {
        resubscribeAll();
      } catch (err) {
        console.error("[heartbeat] Re-subscription failed:", err);
      }
    },
    log: (line) => console.log(line),
  });
  page.cloudOffline = false;
  heartbeat.start();
  console.log(`[heartbeat] started for ${ctx.user.uid}`);
  sessionResources.track("heartbeat", () => {
    heartbeat.stop();
    page.cloudOffline = false;
  });
}
