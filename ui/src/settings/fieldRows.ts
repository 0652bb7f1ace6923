// The rows of Settings that each edit one field of the settings object: auto-approve, max turns and
// the system prompt (Claude Code), auto scroll and expanded tool blocks (Appearance, applied at once),
// and work complete (Notifications). Every change asks for a save.
import { page } from "../app/pageState";
import { applySettings, requestSettingsSave } from "../app/settings";
import type { DesktopSettings } from "../logic/settingsModel";
import { parseMaxTurns } from "../logic/maxTurns";

interface SwitchRow {
  id: string;
  read: (s: DesktopSettings) => boolean;
  write: (s: DesktopSettings, on: boolean) => void;
  /** Display settings take effect at once, not only for the next run. */
  applies: boolean;
}

const kSwitches: readonly SwitchRow[] = [
  {
    id: "settings-permission-mode",
    read: (s) => s.claude.permissionMode,
    write: (s, on) => (s.claude.permissionMode = on),
    applies: false,
  },
  { id: "settings-auto-scroll", read: (s) => s.ui.autoScroll, write: (s, on) => (s.ui.autoScroll = on), applies: true },
  {
    id: "settings-tool-expanded",
    read: (s) => s.ui.toolBlocksExpanded,
    write: (s, on) => (s.ui.toolBlocksExpanded = on),
    applies: true,
  },
  {
    id: "settings-notify-complete",
    read: (s) => s.notification.workComplete,
    write: (s, on) => (s.notification.workComplete = on),
    applies: false,
  },
];

const input = (id: string): HTMLInputElement | null => document.getElementById(id) as HTMLInputElement | null;
const promptArea = (): HTMLTextAreaElement | null => document.getElementById("settings-system-prompt") as HTMLTextAreaElement | null;

export function fillFieldRows(settings: DesktopSettings): void {
  for (const row of kSwitches) {
    const box = input(row.id);
    if (box) box.checked = row.read(settings);
  }
  const turns = input("settings-max-turns");
  if (turns) turns.value = String(settings.claude.maxTurns);
  const prompt = promptArea();
  if (prompt) prompt.value = settings.claude.systemPrompt;
}

export function bindFieldRows(): void {
  for (const row of kSwitches) {
    const box = input(row.id);
    box?.addEventListener("change", () => {
      row.write(page.settings, box.checked);
      if (row.applies) applySettings();
      requestSettingsSave();
    });
  }
  const turns = input("settings-max-turns");
  turns?.addEventListener("change", () => {
    page.settings.claude.maxTurns = parseMaxTurns(turns.value);
    requestSettingsSave();
  });
  const prompt = promptArea();
  prompt?.addEventListener("input", () => {
    page.settings.claude.systemPrompt = prompt.value;
    requestSettingsSave();
  });
}
