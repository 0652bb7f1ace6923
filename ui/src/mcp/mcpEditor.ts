// The MCP server editor of one scope: its list, the add dialog and deletion. The settings panel uses
// it for the user's global list, the project sheet for the active project's folder.
import { errorText } from "../host/bridge";
import { readMcpConfig, writeMcpConfig, type McpScopeName } from "../host/hostCommands";
import { translate } from "../i18n";
import {
  listMcpServers,
  newMcpServer,
  parseMcpConfig,
  serializeMcpConfig,
  withMcpServer,
  withoutMcpServer,
  type McpConfig,
} from "../logic/mcpServers";
import { showConfirmDialog, showFormDialog } from "../widgets/dialog";

export interface McpScope {
  name: McpScopeName;
  /** The project folder for the project scope; null for the global scope. */
  projectPath: string | null;
}

/** A list element and the scope it shows; loads that finish after a newer one started are dropped. */
export interface McpList {
  element: HTMLElement;
  scope: () => McpScope | null;
  generation: number;
}

async function readScope(scope: McpScope): Promise<McpConfig> {
  const text = await readMcpConfig(scope.name, scope.projectPath);
  const parsed = parseMcpConfig(text);
  // Writing the list back would replace whatever is in a file we cannot read as an object.
  if (!parsed.ok) throw `the configuration is ${parsed.reason}; fix or remove the file first`;
  return parsed.config;
}

function writeScope(scope: McpScope, config: McpConfig): Promise<null> {
  return writeMcpConfig(scope.name, scope.projectPath, serializeMcpConfig(config));
}

function emptyLine(key: string): HTMLElement {
  const line = document.createElement("div");
  line.className = "mcp-empty";
  line.textContent = translate(key);
  return line;
}

function item(list: McpList, scope: McpScope, name: string, commandLine: string): HTMLElement {
  const row = document.createElement("div");
  row.className = "mcp-item";
  const text = document.createElement("div");
  text.className = "mcp-item-text";
  const nameEl = document.createElement("div");
  nameEl.className = "mcp-item-name";
  nameEl.textContent = name;
  const cmdEl = document.createElement("div");
  cmdEl.className = "mcp-item-cmd";
  cmdEl.textContent = commandLine;
  text.append(nameEl, cmdEl);
  const remove = document.createElement("button");
  remove.className = "mcp-item-delete";
  remove.textContent = "✕";
  remove.title = translate("mcp_delete");
  remove.addEventListener("click", () => void deleteServer(list, scope, name));
  row.append(text, remove);
  return row;
}

function problemLine(problem: string): HTMLElement {
  const line = document.createElement("div");
  line.className = "mcp-error";
  line.textContent = problem;
  return line;
}

/**
 * Draws the list of the scope the list shows now; a scope of null (no folder) is an empty list. A
 * change that failed leaves its reason under the list, so the user sees why nothing changed.
 */
export async function loadMcpList(list: McpList, problem = ""): Promise<void> {
  const generation = ++list.generation;
  const scope = list.scope();
  let rows: HTMLElement[];
  if (!scope) {
    rows = [emptyLine("mcp_none")];
  } else {
    try {
      const servers = listMcpServers(await readScope(scope));
      rows = servers.length === 0 ? [emptyLine("mcp_none")] : servers.map((s) => item(list, scope, s.name, s.commandLine));
    } catch (err) {
      console.warn("[MCP] Loading the list failed:", errorText(err));
      rows = [emptyLine("mcp_load_error")];
    }
  }
  if (problem) rows.push(problemLine(problem));
  if (generation === list.generation) list.element.replaceChildren(...rows);
}

/** Reads the scope, applies the change, writes it back and redraws the list (with the reason on failure). */
async function changeScope(
  list: McpList,
  scope: McpScope,
  change: (config: McpConfig) => McpConfig,
  errorLabel: string,
): Promise<void> {
  let problem = "";
  try {
    await writeScope(scope, change(await readScope(scope)));
  } catch (err) {
    problem = errorText(err);
    console.error(errorLabel, problem);
  }
  await loadMcpList(list, problem);
}

/** The add dialog; the server goes into the scope the list shows when the dialog is confirmed. */
export async function addServer(list: McpList): Promise<void> {
  const fields = await showFormDialog({
    title: translate("mcp_add_server"),
    fields: [
      { label: translate("mcp_server_name"), placeholder: "e.g. firebase" },
      { label: translate("mcp_command"), placeholder: "e.g. npx" },
      { label: translate("mcp_args"), placeholder: "-y, firebase-tools@latest, mcp" },
    ],
    confirmText: translate("mcp_add"),
    cancelText: translate("dialog_cancel"),
  });
  if (!fields) return;
  const server = newMcpServer(fields[0] ?? "", fields[1] ?? "", fields[2] ?? "");
  const scope = list.scope();
  if (!server || !scope) return;
  await changeScope(list, scope, (config) => withMcpServer(config, server), "MCP add error:");
}

async function deleteServer(list: McpList, scope: McpScope, name: string): Promise<void> {
  const confirmed = await showConfirmDialog(translate("mcp_confirm_delete", { name }), { title: translate("mcp_delete") });
  if (!confirmed) return;
  await changeScope(list, scope, (config) => withoutMcpServer(config, name), "MCP delete error:");
}
