// Typed wrappers for the host commands and shell facilities the page uses. Names and argument
// names are the host's; everything goes through the one bridge.
import { invoke } from "./bridge";

export interface FirebaseWebConfig {
  apiKey: string;
  authDomain: string;
  projectId: string;
  storageBucket: string;
  messagingSenderId: string;
  appId: string;
}

export type CloudConfig =
  | { mode: "firebase"; config: FirebaseWebConfig }
  | { mode: "emulator"; host: string; port: number; ssl?: boolean; projectId: string; apiKey: string };

export interface AppConfig {
  version: string;
  platform: "linux" | "macos" | "windows";
  cloud: CloudConfig;
  siteUrl?: string;
}

export const appConfig = (): Promise<AppConfig> => invoke<AppConfig>("app_config");
export const checkClaude = (): Promise<{ installed: boolean; path: string | null }> => invoke("check_claude");
export const checkClaudeAuth = (): Promise<{ authenticated: boolean; method: string }> => invoke("check_claude_auth");
export const getOrCreateDesktopId = (fallbackId: string): Promise<string> =>
  invoke<string>("get_or_create_desktop_id", { fallbackId });
export const ensureClaudeSettings = (): Promise<null> => invoke<null>("ensure_claude_settings");
/** MCP configuration of one scope: "global" (the user's list) or "project" with the project's folder. */
export type McpScopeName = "global" | "project";
export const readMcpConfig = (scope: McpScopeName, projectPath: string | null): Promise<string> =>
  invoke<string>("read_mcp_config", { scope, projectPath });
export const writeMcpConfig = (scope: McpScopeName, projectPath: string | null, content: string): Promise<null> =>
  invoke<null>("write_mcp_config", { scope, projectPath, content });
export const getApiKey = (): Promise<string | null> => invoke<string | null>("get_api_key");
/** `keyFile`: keep the key in the program's own key file instead of the system keyring (remembered). */
export const storeApiKey = (key: string, keyFile = false): Promise<null> =>
  invoke<null>("store_api_key", keyFile ? { key, keyFile } : { key });

/** Opens an address or file with the system's default program (http/https go to the browser). */
/** E-mail actions the embedded local cloud holds for an address (it sends no e-mail); a Firebase build refuses. */
export interface PendingCloudAction {
  requestType: string;
  link: string;
  expiresAtMs: number;
}
export const localCloudPendingActions = (email: string): Promise<PendingCloudAction[]> =>
  invoke<PendingCloudAction[]>("local_cloud_pending_actions", { email });
export const shellOpen = (path: string): Promise<null> => invoke<null>("shell_open", { path });

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
}
export const dialogOpen = (options: OpenDialogOptions): Promise<string | string[] | null> =>
  invoke<string | string[] | null>("dialog_open", { ...options });

export interface SystemInfo {
  os: string;
  hostname: string;
}
export const getSystemInfo = (): Promise<SystemInfo> => invoke<SystemInfo>("get_system_info");
/** Claude Code's plan usage, the usage service's answer unchanged. */
export const getUsage = (): Promise<Record<string, unknown>> => invoke<Record<string, unknown>>("get_usage");
/** Restarts the program (the restart facility). */
export const restartProgram = (): Promise<null> => invoke<null>("process_restart");
/** The paths of files copied to the clipboard (the clipboard alone gives the page none). */
export const getClipboardFilePaths = (): Promise<unknown> => invoke<unknown>("get_clipboard_file_paths");
