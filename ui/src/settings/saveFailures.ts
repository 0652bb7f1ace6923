// The rows whose field is saved in the cloud settings object: when a save fails, each field that save
// carried says so beside its control. Switches and choices go back to what the cloud holds, so the
// panel shows what is in effect; typed text stays where it is and goes with the next save.
import { page } from "../app/pageState";
import { applySettings, onSettingsSaved, type SaveOutcome } from "../app/settings";
import { redrawModelToggle } from "../composer/modelToggle";
import { failedFields, setField } from "../logic/settingsRollback";
import { fillFieldRows } from "./fieldRows";
import { showSelectedModel } from "./modelSelect";
import { drawQuickToggleList } from "./quickToggleList";
import { clearRowError, rowOf, showRowError } from "./rowError";

interface SavedRow {
  control: string;
  /** Typed text is kept: putting it back would throw away what the person wrote. */
  kept?: true;
}

const kSavedRows: Readonly<Record<string, SavedRow>> = {
  "claude.model": { control: "settings-model" },
  "claude.quickToggle": { control: "settings-quick-toggle-list" },
  "claude.maxTurns": { control: "settings-max-turns", kept: true },
  "claude.systemPrompt": { control: "settings-system-prompt", kept: true },
  "claude.permissionMode": { control: "settings-permission-mode" },
  "ui.language": { control: "settings-language" },
  "ui.fontSize": { control: "settings-font-size" },
  "ui.autoScroll": { control: "settings-auto-scroll" },
  "ui.toolBlocksExpanded": { control: "settings-tool-expanded" },
  "notification.workComplete": { control: "settings-notify-complete" },
};

function rowFor(path: string): Element | null {
  const entry = kSavedRows[path];
  const control = entry ? document.getElementById(entry.control) : null;
  return control ? rowOf(control) : null;
}

function redrawControls(): void {
  fillFieldRows(page.settings);
  const language = document.getElementById("settings-language") as HTMLSelectElement | null;
  if (language) language.value = page.settings.ui.language;
  const fontSize = document.getElementById("settings-font-size") as HTMLSelectElement | null;
  if (fontSize) fontSize.value = page.settings.ui.fontSize;
  showSelectedModel();
  drawQuickToggleList();
  redrawModelToggle();
  applySettings();
}

function onSaved(outcome: SaveOutcome): void {
  if (outcome.ok) {
    for (const path of Object.keys(kSavedRows)) {
      const row = rowFor(path);
      if (row) clearRowError(row);
    }
    return;
  }
  const failed = failedFields(outcome.stored, outcome.sent, page.settings);
  let reverted = false;
  for (const field of failed) {
    const entry = kSavedRows[field.path];
    const row = rowFor(field.path);
    if (!entry || !row) continue;
    if (!entry.kept) {
      setField(page.settings, field.path, structuredClone(field.stored));
      reverted = true;
    }
    showRowError(row, entry.kept ? "settings_save_failed_kept" : "settings_save_failed", { error: outcome.error });
  }
  if (reverted) redrawControls();
}

export function watchSettingsSaves(): void {
  onSettingsSaved(onSaved);
}
