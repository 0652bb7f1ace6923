// The host's orderly quit. It tells the page first, then stops every run; the page starts no queued
// prompt, lets each stopped run write its end (the status document removed, `processing` cleared),
// waits for the cloud to acknowledge its writes, and answers, so the host closes the cloud only then.
import { errorText, onHostEvent } from "../host/bridge";
import { quitReady } from "../host/runCommands";
import { pendingWritesSettled } from "../cloud/writes";
import { haltPipeline } from "./pipeline";

/** The host waits a few seconds in all; what is not acknowledged by then is lost either way. */
const kWritesWaitMs = 3000;

function within(ms: number, work: Promise<void>): Promise<void> {
  return Promise.race([work, new Promise<void>((resolve) => setTimeout(resolve, ms))]);
}

async function prepareForQuit(): Promise<void> {
  try {
    await haltPipeline();
    // Without a signed-in session there is no cloud to wait for.
    await within(kWritesWaitMs, pendingWritesSettled().catch(() => undefined));
  } catch (err) {
    console.warn("[quit] Preparing for the quit failed:", errorText(err));
  } finally {
    await quitReady().catch(() => undefined);
  }
}

export function installQuitHandler(): void {
  onHostEvent((name) => {
    if (name === "quit") void prepareForQuit();
  });
}
