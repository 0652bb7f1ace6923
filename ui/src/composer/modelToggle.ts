// The model toggle of the main composer: its look follows the model setting, a click or Tab moves
// to the next model of the quick-switch list.
import { page } from "../app/pageState";
import { requestSettingsSave } from "../app/settings";
import { kDefaultSettings } from "../logic/settingsModel";
import { modelFamily, modelToggleLabel, nextModel } from "../logic/modelToggle";

export function redrawModelToggle(): void {
  const button = document.getElementById("model-toggle-btn");
  const label = document.getElementById("model-toggle-label");
  if (!button || !label) return;
  const model = page.settings.claude.model;
  label.textContent = modelToggleLabel(model, window._dynamicModels ?? []);
  const family = modelFamily(model);
  button.className = family ? `model-toggle-btn ${family}` : "model-toggle-btn";
}

export function cycleModel(): void {
  const cycle = Array.isArray(page.settings.claude.quickToggle) ? page.settings.claude.quickToggle : kDefaultSettings.claude.quickToggle;
  const next = nextModel(page.settings.claude.model, cycle);
  if (next === null) return;
  page.settings.claude.model = next;
  const select = document.getElementById("settings-model") as HTMLSelectElement | null;
  if (select) select.value = next;
  redrawModelToggle();
  requestSettingsSave();
}
