// The options of one run, from the settings and the project. Settings come from a cloud document
// that other clients write, so each value is taken only when it has the type the runner expects.

import { isRecord, textOr, turnLimit } from "./cloudValues";
import type { PermissionMode } from "./permissionMode";

export interface RunOptions {
  model?: string;
  maxTurns?: number;
  permissionMode?: PermissionMode;
  sessionId?: string;
  apiKey?: string;
}

/** Claude Code names its sessions with UUIDs; the id comes from a project document others can write. */
export function isSessionId(value: string): boolean {
  return /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i.test(value);
}

/** `claude` is the settings group as stored; `mode` the run's permission mode (runPermissionMode). */
export function runOptions(claude: unknown, mode: PermissionMode, sessionId: string | null, apiKey: string | null): RunOptions {
  const group = isRecord(claude) ? claude : {};
  const out: RunOptions = {};
  const model = textOr(group["model"], "");
  if (model !== "") out.model = model;
  const turns = turnLimit(group["maxTurns"]);
  if (turns > 0) out.maxTurns = turns;
  out.permissionMode = mode;
  // Anything else would follow "--resume" on Claude Code's command line; the run starts a new session.
  if (sessionId && isSessionId(sessionId)) out.sessionId = sessionId;
  if (apiKey) out.apiKey = apiKey;
  return out;
}

/** The user's own system prompt setting, empty when it is not a text. */
export function userSystemPrompt(claude: unknown): string {
  return isRecord(claude) ? textOr(claude["systemPrompt"], "") : "";
}
