// The page's one hook registry: start-up and the sign-in sequence reach later features through these
// named hooks, at fixed moments and in a fixed order, and each feature installs its part when it loads.
// A moment several features share (handlers bound, status rows filled, the settings panel filled, a
// model adopted) runs every part, in installation order; each other hook has one owner. A hook left
// uninstalled does nothing. What a session hook starts is tracked in sessionResources.ts.
import type { CloudUser } from "../cloud/auth";
import type { AppConfig } from "../host/hostCommands";
import type { DesktopSettings } from "../logic/settingsModel";

/** Start-up work that needs no signed-in user. */
export interface PageHooks {
  /** Static handlers of screens that later features own (set-up screens, tabs, composer, settings). */
  bindStaticHandlers: () => void;
  /** Status rows of Settings that need no user (sleep prevention, Full Disk Access, version). */
  fillStatusRows: (config: AppConfig | null) => void;
  checkForUpdates: (silent: boolean) => void | Promise<void>;
  bindMcpHandlers: () => void;
}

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

export type Hooks = PageHooks & SessionHooks;

/** The moments every interested feature adds its part to. */
type SharedMoment = "bindStaticHandlers" | "fillStatusRows" | "fillSettingsPanel" | "onModelAdopted";
type SharedHooks = Pick<Hooks, SharedMoment>;
type OwnedHooks = Omit<Hooks, SharedMoment>;

const noop = (): void => undefined;

const parts: { [M in SharedMoment]: SharedHooks[M][] } = {
  bindStaticHandlers: [],
  fillStatusRows: [],
  fillSettingsPanel: [],
  onModelAdopted: [],
};

export const hooks: Hooks = {
  bindStaticHandlers: () => parts.bindStaticHandlers.forEach((part) => part()),
  fillStatusRows: (config) => parts.fillStatusRows.forEach((part) => part(config)),
  checkForUpdates: noop,
  bindMcpHandlers: noop,
  startUsageRequestListener: noop,
  startUpdateRequestListener: noop,
  clearStaleUpdateStatus: noop,
  bindTeamHeaderHandlers: noop,
  fillSettingsPanel: (ctx, settings) => parts.fillSettingsPanel.forEach((part) => part(ctx, settings)),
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
  onModelAdopted: (model) => parts.onModelAdopted.forEach((part) => part(model)),
};

/** Installs hooks with one owner; a later install replaces an earlier one. */
export function installHooks(owned: Partial<OwnedHooks>): void {
  Object.assign(hooks, owned);
}

/** Adds a feature's parts to shared moments; they run after the parts added before them. */
export function joinHooks(added: Partial<SharedHooks>): void {
  if (added.bindStaticHandlers) parts.bindStaticHandlers.push(added.bindStaticHandlers);
  if (added.fillStatusRows) parts.fillStatusRows.push(added.fillStatusRows);
  if (added.fillSettingsPanel) parts.fillSettingsPanel.push(added.fillSettingsPanel);
  if (added.onModelAdopted) parts.onModelAdopted.push(added.onModelAdopted);
}
