// Start-up work of later features that needs no signed-in user; installed by those features.
import type { AppConfig } from "../host/hostCommands";

export interface PageHooks {
  /** Static handlers of screens that later features own (set-up screens, tabs, composer, settings). */
  bindStaticHandlers: () => void;
  /** Status rows of Settings that need no user (sleep prevention, Full Disk Access, version). */
  fillStatusRows: (config: AppConfig | null) => void;
  checkForUpdates: (silent: boolean) => void | Promise<void>;
  bindMcpHandlers: () => void;
}

const noop = (): void => undefined;

export const pageHooks: PageHooks = {
  bindStaticHandlers: noop,
  fillStatusRows: noop,
  checkForUpdates: noop,
  bindMcpHandlers: noop,
};

export function installPageHooks(hooks: Partial<PageHooks>): void {
  Object.assign(pageHooks, hooks);
}
