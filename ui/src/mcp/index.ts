// MCP servers: the global list in the settings panel (loaded whenever the panel opens) and the
// project sheet of the main column (the active project's folder).
import "./mcp.css";
import { installHooks } from "../app/hooks";
import { page } from "../app/pageState";
import { addServer, loadMcpList, type McpList, type McpScope } from "./mcpEditor";

function projectScope(): McpScope | null {
  const active = window.vexloActiveProjectId;
  const path = active ? page.projectMap.get(active)?.path : null;
  return path ? { name: "project", projectPath: path } : null;
}

function listOn(id: string, scope: () => McpScope | null): McpList | null {
  const element = document.getElementById(id);
  return element ? { element, scope, generation: 0 } : null;
}

function sheetShown(sheet: HTMLElement): boolean {
  // Activating another project hides the sheet with the `hidden` class.
  return sheet.classList.contains("visible") && !sheet.classList.contains("hidden");
}

function showSheet(sheet: HTMLElement, shown: boolean): void {
  sheet.classList.toggle("visible", shown);
  sheet.classList.toggle("hidden", !shown);
}

function bindGlobalList(): void {
  const list = listOn("settings-mcp-list", () => ({ name: "global", projectPath: null }));
  if (!list) return;
  document.getElementById("settings-btn")?.addEventListener("click", () => void loadMcpList(list));
  document.getElementById("settings-mcp-add")?.addEventListener("click", () => void addServer(list));
}

function bindProjectSheet(): void {
  const sheet = document.getElementById("main-mcp-sheet");
  const list = listOn("mcp-project-list", projectScope);
  if (!sheet || !list) return;
  document.getElementById("main-mcp-btn")?.addEventListener("click", () => {
    if (sheetShown(sheet)) {
      showSheet(sheet, false);
      return;
    }
    if (!window.vexloActiveProjectId) return;
    showSheet(sheet, true);
    void loadMcpList(list);
  });
  document.getElementById("mcp-project-close")?.addEventListener("click", () => showSheet(sheet, false));
  document.getElementById("mcp-project-add")?.addEventListener("click", () => {
    if (projectScope()) void addServer(list);
  });
}

installHooks({
  bindMcpHandlers: () => {
    bindGlobalList();
    bindProjectSheet();
  },
});
