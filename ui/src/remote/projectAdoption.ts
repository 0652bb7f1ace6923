// Which project documents this desktop serves. Anyone signed in to the account can write a project
// document naming any folder, and serving it means running prompts there with every tool approved, so
// the desktop serves a (project, folder) pair only when it was added at this desktop, requested by a
// device this desktop paired (signed), or confirmed by the person at the desktop. The host keeps the
// list, so the answer survives restarts and a later change of the folder is a new question.
import { errorText } from "../host/bridge";
import { adoptProject, admitProjectRequest, isProjectAdopted } from "../host/trustCommands";
import { translate } from "../i18n";
import { millisOf } from "../logic/cloudValues";
import { readSignature } from "../logic/deviceSigning";
import { showConfirmDialog } from "../widgets/dialog";
import { appendSystemLog } from "../view/conversation";

const key = (projectId: string, path: string): string => `${projectId}\n${path}`;

/** Projects added or edited at this desktop in this session, before the host has recorded them. */
const addedHere = new Set<string>();
/** Declined in this session: not asked again until the next start. */
const declined = new Set<string>();
/** One question at a time in the shared dialog window. */
let asking: Promise<unknown> = Promise.resolve();

/** The person at the desktop added (or moved) this project: it is served without asking. */
export async function adoptAddedHere(projectId: string, path: string): Promise<void> {
  addedHere.add(key(projectId, path));
  await adoptProject(projectId, path);
}

async function signedRequest(projectId: string, path: string, data: Record<string, unknown>): Promise<boolean> {
  const request = data["request"];
  const created = millisOf(data["createdAt"]);
  if (request === null || typeof request !== "object" || created === null) return false;
  const signature = readSignature(request as Record<string, unknown>);
  if (!signature) return false;
  const answer = await admitProjectRequest({ projectId, path, serverTime: Math.floor(created), ...signature });
  if (!answer.adopted) console.warn(`[projects] ${projectId.slice(0, 8)} signed request refused: ${answer.reason}`);
  return answer.adopted;
}

async function ask(projectId: string, name: string, path: string): Promise<boolean> {
  const turn = asking.then(() =>
    showConfirmDialog(translate("project_adopt_confirm", { name, path }), {
      title: translate("project_adopt_title"),
      confirmText: translate("project_adopt_confirm_button"),
    }),
  );
  asking = turn.catch(() => false);
  if (!(await turn)) return false;
  await adoptProject(projectId, path);
  return true;
}

/** Whether this desktop serves the project on this folder; may ask the person at the desktop. */
export async function isServedHere(projectId: string, name: string, path: string, data: Record<string, unknown>): Promise<boolean> {
  const k = key(projectId, path);
  if (declined.has(k)) return false;
  try {
    if (addedHere.has(k) || (await isProjectAdopted(projectId, path))) return true;
    if (await signedRequest(projectId, path, data)) return true;
    if (await ask(projectId, name, path)) return true;
  } catch (err) {
    console.error("[projects] adoption check failed:", errorText(err));
  }
  declined.add(k);
  appendSystemLog(translate("log_project_not_adopted", { name }));
  return false;
}

export function forgetAdoptionSession(): void {
  declined.clear();
}
