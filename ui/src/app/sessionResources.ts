// What the session has running (listeners, timers), each under its resource name with its stop
// function, so signing out ends all of it in a fixed order.
/** Resource names in the order the stop-all routine ends them. */
export const kStopOrder = [
  "settingsModelWatch",
  "modelListListener",
  "usageRequestListener",
  "updateRequestListener",
  "ownProjectListener",
  "teamProjectListener",
  "pairingListener",
  "trustedDevicesListener",
  "teamListeners",
  "projectMessageListeners",
  "tabPinsListeners",
  "heartbeat",
  "usagePoll",
  "scheduleRunner",
  "alertRunner",
  "uploadExpiry",
] as const;
export type ResourceName = (typeof kStopOrder)[number];

/** What the current session has running, each with its stop function. */
export class SessionResources {
  private readonly running = new Map<string, () => void>();

  /** Records a started resource; one already running under the name is stopped first. */
  track(name: ResourceName, stop: () => void): void {
    this.stop(name);
    this.running.set(name, stop);
  }

  isRunning(name: ResourceName): boolean {
    return this.running.has(name);
  }

  stop(name: string): void {
    const stop = this.running.get(name);
    if (!stop) return;
    this.running.delete(name);
    try {
      stop();
    } catch (err) {
      console.warn(`[session] Stopping ${name} failed:`, err);
    }
  }

  /** Stops everything, in the fixed order; returns the names that were running. */
  stopAll(): string[] {
    const stopped: string[] = [];
    for (const name of kStopOrder) {
      if (this.running.has(name)) stopped.push(name);
      this.stop(name);
    }
    for (const name of [...this.running.keys()]) {
      stopped.push(name);
      this.stop(name);
    }
    return stopped;
  }
}

export const sessionResources = new SessionResources();
