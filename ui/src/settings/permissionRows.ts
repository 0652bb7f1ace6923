// The permission mode controls: in Settings the default for runs from a phone, and in each project's
// row of the project list that project's own mode. Both are kept on this desktop (remote/permissionModes).
import { joinHooks } from "../app/hooks";
import { translate } from "../i18n";
import { isPermissionMode, kPermissionModes } from "../logic/permissionMode";
import { readModeChoices, setProjectMode, setRemoteDefault } from "../remote/permissionModes";

const kRemoteSelectId = "settings-remote-permission-mode";

const modeLabel = (mode: string): string => translate(`permission_mode_${mode}`);
const defaultOptionText = (mode: string): string => translate("permission_mode_default", { mode: modeLabel(mode) });

function fillRemoteSelect(): void {
  const select = document.getElementById(kRemoteSelectId) as HTMLSelectElement | null;
  if (select) select.value = readModeChoices().remoteDefault;
}

function bindRemoteSelect(): void {
  const select = document.getElementById(kRemoteSelectId) as HTMLSelectElement | null;
  select?.addEventListener("change", () => {
    if (!isPermissionMode(select.value)) return;
    setRemoteDefault(select.value);
    // The projects that follow the default name it in their own control.
    const text = defaultOptionText(select.value);
    for (const option of document.querySelectorAll<HTMLOptionElement>('.settings-project-permission option[value=""]')) {
      option.textContent = text;
    }
  });
  fillRemoteSelect();
}

/** A project's mode: "Settings default (Ask me)" or one of the three modes. */
export function projectModeSelect(projectId: string): HTMLSelectElement {
  const choices = readModeChoices();
  const select = document.createElement("select");
  select.className = "settings-project-permission";
  select.dataset["projectId"] = projectId;
  select.title = translate("settings_project_permission");
  const option = (value: string, text: string): HTMLOptionElement => {
    const o = document.createElement("option");
    o.value = value;
    o.textContent = text;
    return o;
  };
  select.append(
    option("", defaultOptionText(choices.remoteDefault)),
    ...kPermissionModes.map((mode) => option(mode, modeLabel(mode))),
  );
  select.value = choices.projects[projectId] ?? "";
  select.addEventListener("change", () => setProjectMode(projectId, isPermissionMode(select.value) ? select.value : null));
  return select;
}

joinHooks({
  bindStaticHandlers: () => bindRemoteSelect(),
  fillSettingsPanel: () => fillRemoteSelect(),
});
