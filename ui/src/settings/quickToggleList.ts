// The quick-toggle list of Settings: one checkbox per model of the current list; the 2–3 rule decides
// whether a tick or untick is taken or the box goes back.
import { page } from "../app/pageState";
import { requestSettingsSave } from "../app/settings";
import { quickToggleRows, toggleQuickModel } from "../logic/quickToggle";
import { currentModels } from "./modelSelect";

const list = (): HTMLElement | null => document.getElementById("settings-quick-toggle-list");

export function drawQuickToggleList(): void {
  const box = list();
  if (!box) return;
  const rows = quickToggleRows(currentModels(), page.settings.claude.quickToggle).map((row) => {
    const label = document.createElement("label");
    label.className = "quick-toggle-row";
    label.classList.toggle("checked", row.checked);
    label.classList.toggle("disabled", row.disabled);
    const check = document.createElement("input");
    check.type = "checkbox";
    check.checked = row.checked;
    check.disabled = row.disabled;
    check.dataset["model"] = row.id;
    const name = document.createElement("span");
    name.textContent = row.label;
    label.append(check, name);
    return label;
  });
  box.replaceChildren(...rows);
}

export function bindQuickToggleList(): void {
  list()?.addEventListener("change", (e) => {
    const check = e.target;
    if (!(check instanceof HTMLInputElement) || !check.dataset["model"]) return;
    const next = toggleQuickModel(page.settings.claude.quickToggle, check.dataset["model"], check.checked, currentModels());
    if (next === null) {
      check.checked = !check.checked;
      return;
    }
    page.settings.claude.quickToggle = next;
    requestSettingsSave();
    drawQuickToggleList();
  });
}
