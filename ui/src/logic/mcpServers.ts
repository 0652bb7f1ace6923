// MCP server lists as the host hands them over: the JSON text of one scope's configuration, whose
// `mcpServers` object maps a server name to an entry. We create entries of the form {command, args};
// entries of any other form (Claude Code's own, or hand-written) pass through untouched.

type JsonObject = Record<string, unknown>;

/** One scope's configuration: the whole document and its server entries, in file order. */
export interface McpConfig {
  /** Every member of the file besides `mcpServers`, kept so that a rewrite loses none of them. */
  others: [string, unknown][];
  servers: [string, unknown][];
}

export type McpParse = { ok: true; config: McpConfig } | { ok: false; reason: string };

export interface McpListItem {
  name: string;
  /** The command and its arguments joined by spaces (or the address of a remote server). */
  commandLine: string;
}

function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Text that is not a JSON object cannot be edited: writing the list back would replace whatever the
 * user had there. A missing or malformed `mcpServers` member only means there are no servers yet.
 */
export function parseMcpConfig(text: string): McpParse {
  let root: unknown;
  try {
    root = JSON.parse(text);
  } catch (err) {
    return { ok: false, reason: `not JSON (${err instanceof Error ? err.message : String(err)})` };
  }
  if (!isObject(root)) return { ok: false, reason: "not a JSON object" };
  const { mcpServers, ...rest } = root;
  return {
    ok: true,
    config: { others: Object.entries(rest), servers: isObject(mcpServers) ? Object.entries(mcpServers) : [] },
  };
}

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
}

export function listMcpServers(config: McpConfig): McpListItem[] {
  return config.servers.map(([name, entry]) => {
    if (!isObject(entry)) return { name, commandLine: "" };
    const command = typeof entry["command"] === "string" ? entry["command"] : "";
    if (!command && typeof entry["url"] === "string") return { name, commandLine: entry["url"] };
    return { name, commandLine: [command, ...texts(entry["args"])].join(" ").trim() };
  });
}

/** The argument field: split at commas, each piece trimmed, empty pieces dropped. */
export function splitMcpArgs(text: string): string[] {
  return text
    .split(",")
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

export interface NewMcpServer {
  name: string;
  entry: { command: string; args: string[] };
}

/** The add dialog's three fields, or null when the trimmed name or command is empty. */
export function newMcpServer(name: string, command: string, argsText: string): NewMcpServer | null {
  const trimmedName = name.trim();
  const trimmedCommand = command.trim();
  if (!trimmedName || !trimmedCommand) return null;
  return { name: trimmedName, entry: { command: trimmedCommand, args: splitMcpArgs(argsText) } };
}

/** Sets the server under its name: a server of the same name is replaced in its place. */
export function withMcpServer(config: McpConfig, server: NewMcpServer): McpConfig {
  const at = config.servers.findIndex(([name]) => name === server.name);
  const servers = [...config.servers];
  if (at >= 0) servers[at] = [server.name, server.entry];
  else servers.push([server.name, server.entry]);
  return { ...config, servers };
}

export function withoutMcpServer(config: McpConfig, name: string): McpConfig {
  return { ...config, servers: config.servers.filter(([n]) => n !== name) };
}

/**
 * The text handed to the host: the file's other members as they were, then `mcpServers`, indented
 * by two spaces. Object.fromEntries defines every name as an own member, "__proto__" included.
 */
export function serializeMcpConfig(config: McpConfig): string {
  const document = Object.fromEntries([...config.others, ["mcpServers", Object.fromEntries(config.servers)]]);
  return JSON.stringify(document, null, 2);
}
