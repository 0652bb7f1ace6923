// Which tools a run may use without asking: every tool, none without a yes from the user, or only the
// tools that read. The choice is kept on this desktop, not in the cloud: any client signed in to the
// account can write cloud documents, and a mode that lets more run unasked must be set where the
// runs happen.

import { isRecord } from "./cloudValues";

export type PermissionMode = "approve_all" | "ask" | "read_only";

export const kPermissionModes: readonly PermissionMode[] = ["approve_all", "ask", "read_only"];

/** Runs nobody started at this desktop ask first unless the user chose otherwise. */
export const kDefaultRemoteMode: PermissionMode = "ask";

export function isPermissionMode(value: unknown): value is PermissionMode {
  return typeof value === "string" && (kPermissionModes as readonly string[]).includes(value);
}

/** The stored choices: a default for runs from elsewhere, and per project a mode for all its runs. */
export interface ModeChoices {
  remoteDefault: PermissionMode;
  projects: Record<string, PermissionMode>;
}

/** Reads the stored text; anything unreadable or of the wrong type counts as not chosen. */
export function parseModeChoices(stored: string | null): ModeChoices {
  const choices: ModeChoices = { remoteDefault: kDefaultRemoteMode, projects: {} };
  if (!stored) return choices;
  let data: unknown;
  try {
    data = JSON.parse(stored);
  } catch {
    return choices;
  }
  if (!isRecord(data)) return choices;
  if (isPermissionMode(data["remoteDefault"])) choices.remoteDefault = data["remoteDefault"];
  const projects = data["projects"];
  if (isRecord(projects)) {
    for (const [id, mode] of Object.entries(projects)) {
      if (isPermissionMode(mode)) choices.projects[id] = mode;
    }
  }
  return choices;
}

export interface RunModeInput {
  /** Where the prompt came from: "desktop", "mobile", "schedule", "alert", or anything else. */
  source: string;
  /** The project's own mode, when the user chose one. */
  projectMode: PermissionMode | undefined;
  /** The default for runs not started at this desktop. */
  remoteDefault: PermissionMode;
  /** The "Auto-approve tools" switch, which speaks for prompts typed at this desktop. */
  desktopAutoApprove: boolean;
  /** A schedule's or alert's own choice, when it made one. */
  scheduleMode?: PermissionMode | undefined;
}

/**
 * The mode of one run. A project's own mode holds for every prompt of that project. A prompt typed at
 * this desktop otherwise asks in the conversation, where the person who typed it sits (or approves all
 * with the auto-approve switch on). Schedules and alerts start while nobody watches: read-only unless
 * the schedule chose otherwise. Any other source (a phone, an unknown writer) takes the remote default.
 */
export function runPermissionMode(input: RunModeInput): PermissionMode {
  if (input.source === "schedule" || input.source === "alert") return input.scheduleMode ?? "read_only";
  if (input.projectMode) return input.projectMode;
  if (input.source === "desktop") return input.desktopAutoApprove ? "approve_all" : "ask";
  return input.remoteDefault;
}
