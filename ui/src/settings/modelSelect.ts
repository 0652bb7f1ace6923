// The model select of Settings, rebuilt from the model list: "Default" first, then the models in list
// order. The selection follows the model setting, which keeps its id even while no list offers it.
import { page } from "../app/pageState";
import { requestSettingsSave } from "../app/settings";
import { redrawModelToggle } from "../composer/modelToggle";
import { translate } from "../i18n";
import { modelChoices, selectedModelValue } from "../logic/modelChoices";
import type { ModelEntry } from "../logic/modelToggle";

const select = (): HTMLSelectElement | null => document.getElementById("settings-model") as HTMLSelectElement | null;

/** The models the page offers now: the published list, or the built-in one until it arrives. */
export function currentModels(): ModelEntry[] {
  return modelChoices(window._dynamicModels);
}

/** Shows the model setting; a model the list does not offer shows "Default". */
export function showSelectedModel(): void {
  const el = select();
  if (el) el.value = selectedModelValue(page.settings.claude.model, currentModels());
}

export function rebuildModelSelect(): void {
  const el = select();
  if (!el) return;
  const preset = document.createElement("option");
  preset.value = "";
  // The key goes along so that a language change translates it with the rest of the page.
  preset.setAttribute("data-i18n", "settings_model_default");
  preset.textContent = translate("settings_model_default");
  const options = currentModels().map((m) => {
    const option = document.createElement("option");
    option.value = m.id;
    option.textContent = m.label;
    return option;
  });
  el.replaceChildren(preset, ...options);
  showSelectedModel();
}

export function bindModelSelect(): void {
  const el = select();
  el?.addEventListener("change", () => {
    page.settings.claude.model = el.value;
    redrawModelToggle();
    requestSettingsSave();
  });
}
