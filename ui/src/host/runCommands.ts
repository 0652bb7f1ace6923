// Typed wrappers for the runner and file commands that the prompt pipeline and the directives use.
import type { PermissionMode } from "../logic/permissionMode";
import { Channel, invoke } from "./bridge";

/** Arguments of one Claude Code run; empty or absent options add nothing to its command line. */
export interface RunClaudeArgs {
  workDir: string;
  prompt: string;
  projectId: string;
  model?: string;
  maxTurns?: number;
  systemPrompt?: string;
  permissionMode?: PermissionMode;
  sessionId?: string;
  apiKey?: string;
  /** Confines the run to these built-in tools (only tools that change nothing; read-only or default mode). */
  tools?: string[];
  /** Runs in a new empty private folder, removed afterwards, instead of `workDir`. */
  scratchFolder?: boolean;
}

/** Runs Claude Code; each run event reaches `onEvent` before the call resolves with the result text. */
export const runClaude = (args: RunClaudeArgs, onEvent: (event: unknown) => void): Promise<string> =>
  invoke<string>("run_claude", { ...args, onEvent: new Channel<unknown>(onEvent) });
export const stopClaude = (projectId: string): Promise<boolean> => invoke<boolean>("stop_claude", { projectId });
/** A Claude Code run an earlier start of the program left running, which the host stopped at this start. */
export interface LeftoverRun {
  projectId: string;
  pid: number;
}
/** The runs stopped at this start; the host hands them out once, later calls answer none. */
export const leftoverRuns = (): Promise<LeftoverRun[]> => invoke<LeftoverRun[]>("leftover_runs");
/** The page's answer to the host's "quit" event: its stopped runs are written up. */
export const quitReady = (): Promise<void> => invoke<void>("quit_ready");
/**
 * The bytes of a local file named in an answer. The host serves only a regular file that, links followed,
 * lies inside `projectFolder` (the folder of the project whose answer named it), and nothing hidden, named
 * like a secret or in a protected or system place; anything else rejects with "Access denied: …".
 */
export const readFileBytes = (path: string, projectFolder: string): Promise<number[]> =>
  invoke<number[]>("read_file_bytes", { path, projectFolder });
/** The size of the file `readFileBytes` would serve, under the same rules. */
export const getFileSize = (path: string, projectFolder: string): Promise<number> =>
  invoke<number>("get_file_size", { path, projectFolder });
/** Writes bytes to a new file in the temporary folder and resolves with its full path. */
export const writeTempFile = (fileName: string, data: number[]): Promise<string> =>
  invoke<string>("write_temp_file", { fileName, data });
