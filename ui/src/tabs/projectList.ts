// The settings panel's project list and its add, edit, clone and delete dialogs.
import { page } from "../app/pageState";
import { errorText } from "../host/bridge";
import { dialogOpen } from "../host/hostCommands";
import { translate } from "../i18n";
import { cloneName, kMaxProjects, settingsListOrder, type ProjectRef } from "../logic/projectOrder";
import { projectModeSelect } from "../settings/permissionRows";
import { appendSystemLog } from "../view/conversation";
import { showFormDialog } from "../widgets/dialog";
import { projectListHooks } from "./tabBar";
import { viewActions } from "./viewActions";

/** The path field's folder button; a picker that fails leaves the typed path as it is. */
async function chooseFolder(title: string, current: string): Promise<string | null> {
  try {
    const chosen = await dialogOpen({ directory: true, multiple: false, title, defaultPath: current || undefined });
    return (Array.isArray(chosen) ? chosen[0] : chosen) ?? null;
  } catch (err) {
    console.warn("[dialog] Folder picker failed:", errorText(err));
    return null;
  }
}

function refs(): ProjectRef[] {
  return [...page.projectMap].map(([id, e]) => ({ id, name: e.name, path: e.path }));
}

function button(text: string, titleKey: string, onClick: () => void): HTMLButtonElement {
  const b = document.createElement("button");
  b.className = "settings-project-action";
  b.textContent = text;
  b.title = translate(titleKey);
  b.addEventListener("click", onClick);
  return b;
}

function span(className: string, text: string): HTMLSpanElement {
  const s = document.createElement("span");
  s.className = className;
  s.textContent = text;
  return s;
}

export function renderProjectList(): void {
  const list = document.getElementById("settings-project-list");
  if (!list) return;
  const items = settingsListOrder(refs()).map(({ id, clone }) => {
    const entry = page.projectMap.get(id);
    const item = document.createElement("div");
    item.className = clone ? "settings-project-item settings-project-clone" : "settings-project-item";
    const info = document.createElement("div");
    info.className = "settings-project-info";
    const title = document.createElement("div");
    title.className = "settings-project-name";
    if (clone) title.appendChild(span("settings-clone-prefix", "ㄴ"));
    if (entry?.teamMode) title.appendChild(span("settings-team-badge", translate("team_badge")));
    title.appendChild(span("settings-project-title", entry?.name || id));
    info.appendChild(title);
    if (!clone) info.appendChild(span("settings-project-path", entry?.path || translate("settings_no_path")));
    info.appendChild(projectModeSelect(id));
    const actions = document.createElement("div");
    actions.className = "settings-project-actions";
    if (clone && !entry?.teamMode) actions.appendChild(button("👥", "team_mode_convert", () => void viewActions.convertToTeamMode(id)));
    if (entry?.teamMode) actions.appendChild(button("✉", "team_invite", () => void viewActions.inviteToTeam(id)));
    actions.append(
      button("⧉", "project_clone_title", () => void cloneProject(id)),
      button("✎", "project_edit_title", () => void editProject(id)),
      button("✕", "project_delete_title", () => void deleteProject(id)),
    );
    item.append(info, actions);
    return item;
  });
  list.replaceChildren(...items);
}

/** False (after telling the user) when the user already has the most projects allowed. */
async function underLimit(uid: string, titleKey: string): Promise<boolean> {
  let count: number;
  try {
    count = await viewActions.countUserProjects(uid);
  } catch (err) {
    appendSystemLog(translate(titleKey === "newProjectTitle" ? "settings_add_failed" : "settings_clone_failed", { error: errorText(err) }));
    return false;
  }
  if (count < kMaxProjects) return true;
  await showFormDialog({ title: translate(titleKey), message: translate("project_limit_reached", { max: kMaxProjects }), confirmText: "OK" });
  return false;
}

/** A folder chosen in the system's picker, named after its last part; false when nothing was added. */
export async function addProjectFolder(path: string): Promise<boolean> {
  const user = page.currentUser;
  if (!user || !(await underLimit(user.uid, "newProjectTitle"))) return false;
  const name = path.replace(/[\\/]+$/, "").split(/[\\/]/).pop() || path;
  try {
    await viewActions.addProject({ name, path });
    appendSystemLog(translate("settings_project_added", { name }));
    return true;
  } catch (err) {
    appendSystemLog(translate("settings_add_failed", { error: errorText(err) }));
    return false;
  }
}

export async function addProject(): Promise<void> {
  const user = page.currentUser;
  if (!user || !(await underLimit(user.uid, "newProjectTitle"))) return;
  const values = await showFormDialog({
    title: translate("newProjectTitle"),
    fields: [
      { label: translate("settings_project_name_prompt") },
      { label: translate("settings_project_path_prompt"), placeholder: "/path/to/project", chooseFolder },
    ],
    confirmText: translate("settings_add_project_confirm"),
    cancelText: translate("dialog_cancel"),
  });
  const [name, path] = values ?? [];
  if (!name || !path) return;
  try {
    await viewActions.addProject({ name, path });
    appendSystemLog(translate("settings_project_added", { name }));
  } catch (err) {
    appendSystemLog(translate("settings_add_failed", { error: errorText(err) }));
  }
}

export async function editProject(projectId: string): Promise<void> {
  const entry = page.projectMap.get(projectId);
  if (!entry) return;
  const values = await showFormDialog({
    title: translate("project_edit_title"),
    fields: [
      { label: translate("settings_project_name_prompt"), value: entry.name },
      { label: translate("settings_project_path_edit_prompt"), value: entry.path ?? "", chooseFolder },
    ],
    confirmText: translate("dialog_save"),
    cancelText: translate("dialog_cancel"),
  });
  if (!values) return;
  const [name = "", path = ""] = values;
  try {
    await viewActions.updateProject(projectId, { name, path });
    appendSystemLog(translate("settings_project_updated", { name }));
  } catch (err) {
    appendSystemLog(translate("settings_edit_failed", { error: errorText(err) }));
  }
}

export async function deleteProject(projectId: string): Promise<void> {
  const name = page.projectMap.get(projectId)?.name || projectId;
  const confirmed = await showFormDialog({
    title: translate("project_delete_title"),
    message: translate("settings_delete_confirm", { name }),
    confirmText: translate("project_delete_title"),
    cancelText: translate("dialog_cancel"),
  });
  if (!confirmed) return;
  try {
    await viewActions.deleteProject(projectId);
    appendSystemLog(translate("settings_project_deleted", { name }));
  } catch (err) {
    appendSystemLog(translate("settings_edit_failed", { error: errorText(err) }));
  }
}

export async function cloneProject(projectId: string): Promise<void> {
  const user = page.currentUser;
  const entry = page.projectMap.get(projectId);
  if (!user || !entry || !(await underLimit(user.uid, "project_clone_title"))) return;
  const name = cloneName(entry.name, entry.path, refs());
  try {
    await viewActions.addProject({ name, path: entry.path ?? "" });
    appendSystemLog(translate("settings_project_cloned", { name }));
  } catch (err) {
    appendSystemLog(translate("settings_clone_failed", { error: errorText(err) }));
  }
}

export function bindProjectList(): void {
  document.getElementById("settings-add-project")?.addEventListener("click", () => void addProject());
  projectListHooks.render = renderProjectList;
}
