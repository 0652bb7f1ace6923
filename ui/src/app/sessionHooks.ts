// The sign-in sequence starts the listeners and timers of later features through these named hooks,
// in a fixed order. A feature installs its hook and tracks what it started under its resource name, so
// the stop-all routine can end it; hooks left uninstalled do nothing.
import type { CloudUser } from "../cloud/auth";
import type { DesktopSettings } from "../logic/settingsModel";

export interface SessionContext {
  user: CloudUser;
  desktopId: string;
  /** False once the user signed out (or another user signed in) since this sequence began. */
  isCurrent(): boolean;
}

type Hook = (ctx: SessionContext) => void | Promise<void>;

export interface SessionHooks {
  startUsageRequestListener: Hook;
  startUpdateRequestListener: Hook;
  clearStaleUpdateStatus: Hook;
  bindTeamHeaderHandlers: Hook;
  fillSettingsPanel: (ctx: SessionContext, settings: DesktopSettings) => void;
  startModelListListener: Hook;
  registerDesktop: Hook;
  /** Runs first-run onboarding; resolves once it finished and showed the dashboard. */
  runOnboarding: Hook;
  startHeartbeat: Hook;
  startUsagePoll: Hook;
  startScheduleRunner: Hook;
  startAlertRunner: Hook;
  /** Deletes this user's sent files once they expire: at start, then hourly. */
  startUploadExpiry: Hook;
  claimOwnProjects: Hook;
  startPairingListener: Hook;
  startTrustedDevicesListener: Hook;
  startProjectListeners: Hook;
  /** Another client changed the model setting: the model select and the model toggle follow. */
  onModelAdopted: (model: string) => void;
}

const noop = (): void => undefined;

export const sessionHooks: SessionHooks = {
  startUsageRequestListener: noop,
  startUpdateRequestListener: noop,
  clearStaleUpdateStatus: noop,
  bindTeamHeaderHandlers: noop,
  fillSettingsPanel: noop,
  startModelListListener: noop,
  registerDesktop: noop,
  runOnboarding: noop,
  startHeartbeat: noop,
  startUsagePoll: noop,
  startScheduleRunner: noop,
  startAlertRunner: noop,
  startUploadExpiry: noop,
  claimOwnProjects: noop,
  startPairingListener: noop,
  startTrustedDevicesListener: noop,
  startProjectListeners: noop,
  onModelAdopted: noop,
};

export function installSessionHooks(hooks: Partial<SessionHooks>): void {
  Object.assign(sessionHooks, hooks);
}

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
