// The session's sweep of expired sent files: the logic's sweep with the page's timers and Storage.
import type { SessionContext } from "../app/hooks";
import { sessionResources } from "../app/sessionResources";
import { deleteObjectIfPresent, listObjectsUnder } from "../cloud/storage";
import { ExpirySweep } from "../logic/uploadExpiry";

export function startUploadExpiry(ctx: SessionContext): void {
  const sweep = new ExpirySweep(
    {
      storage: { listAll: listObjectsUnder, remove: deleteObjectIfPresent },
      clock: {
        setInterval: (fn, ms) => window.setInterval(fn, ms),
        clearInterval: (handle) => window.clearInterval(handle as number),
      },
      now: () => Date.now(),
      log: (line) => console.info(line),
    },
    ctx.user.uid,
  );
  sweep.start();
  sessionResources.track("uploadExpiry", () => sweep.stop());
}
