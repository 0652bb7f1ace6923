// The permission modes chosen on this desktop (kept in its local storage, see logic/permissionMode),
// and the mode a run of a project gets.
import { page } from "../app/pageState";
import { parseModeChoices, runPermissionMode, type ModeChoices, type PermissionMode } from "../logic/permissionMode";

const kStorageKey = "vexlo_permission_modes";

export function readModeChoices(): ModeChoices {
  try {
    return parseModeChoices(localStorage.getItem(kStorageKey));
  } catch {
    return parseModeChoices(null);
  }
}

function store(choices: ModeChoices): void {
  try {
    localStorage.setItem(kStorageKey, JSON.stringify(choices));
  } catch (err) {
    console.warn("[Settings] permission modes not stored:", err);
  }
}

export function setRemoteDefault(mode: PermissionMode): void {
  store({ ...readModeChoices(), remoteDefault: mode });
}

/** A project's own mode, or none to follow the defaults. */
export function setProjectMode(projectId: string, mode: PermissionMode | null): void {
  const choices = readModeChoices();
  if (mode) choices.projects[projectId] = mode;
  else delete choices.projects[projectId];
  store(choices);
}

/** The mode of a run of `projectId` for a prompt from `source`. */
export function permissionModeFor(projectId: string, source: string, scheduleMode?: PermissionMode): PermissionMode {
  const choices = readModeChoices();
  return runPermissionMode({
    source,
    scheduleMode,
    projectMode: choices.projects[projectId],
    remoteDefault: choices.remoteDefault,
    desktopAutoApprove: page.settings.claude.permissionMode === true,
  });
}
