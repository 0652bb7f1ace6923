// The projects this desktop serves: its own projects on this desktop and the team projects the user
// belongs to. Each project with a folder gets a message listener and a pins listener. An own project
// enters only once this desktop serves its folder (projectAdoption), and its one-time CLAUDE.md set-up
// runs only where the onboarding switch asked for it and the person at the desktop said yes.
import { kStorageKeys, page } from "../app/pageState";
import { setListenerStatus } from "../app/screens";
import type { SessionContext } from "../app/hooks";
import { sessionResources } from "../app/sessionResources";
import { ensureTabState } from "../app/tabState";
import { runQuery, watchQuery, type QueryView } from "../cloud/queries";
import { updateDocument, deleteDocument } from "../cloud/writes";
import { errorText } from "../host/bridge";
import { translate } from "../i18n";
import { kClaudeMdSetupPrompt } from "../logic/claudeMdPrompt";
import { afterProjectSnapshot } from "../tabs/tabBar";
import { showConfirmDialog } from "../widgets/dialog";
import { appendActivityNote } from "../view/activityLog";
import { appendSystemLog } from "../view/conversation";
import { intakeHooks } from "./intakeHooks";
import { logLeftoverRuns } from "./leftoverRuns";
import { hasMessageListener, listenToProject, stopAllMessageListeners, stopMessageListener } from "./messageListener";
import { isProjectRunning, queuePrompt } from "./pipeline";
import { ensurePinsListener, stopPinsListener } from "./pinsListener";
import { forgetAdoptionSession, isServedHere } from "./projectAdoption";
import { projectEntryOf } from "./projectMap";
import { reportCutOffRun } from "./missedPrompts";
import { forgetAllRunExtras } from "./runState";

type Query = "own" | "team";

const members: Record<Query, Set<string>> = { own: new Set(), team: new Set() };
/** Projects whose CLAUDE.md set-up was queued in this session, so a re-appearance never queues it twice. */
const setupQueued = new Set<string>();
/** Own projects (id and folder) this desktop serves, known in this session; and those being decided. */
const served = new Set<string>();
const deciding = new Set<string>();
/** The newest document of each own project, for when its adoption is decided. */
const latestOwn = new Map<string, Record<string, unknown>>();
const servedKey = (projectId: string, path: string): string => `${projectId}\n${path}`;

/**
 * Leftovers of an interrupted run: status documents (each reported to the phone as a run cut off before
 * it goes), `stopRequested`, `processing`.
 */
async function cleanUpAfterStart(projectId: string, data: Record<string, unknown>): Promise<void> {
  if (isProjectRunning(projectId)) return;
  const projectPath = `projects/${projectId}`;
  try {
    const stale = await runQuery(`${projectPath}/messages`, { where: [{ field: "role", op: "==", value: "status" }] });
    for (const doc of stale) {
      if (await reportCutOffRun(projectId, doc)) await deleteDocument(doc.path).catch(() => undefined);
    }
    if (stale.length > 0) await updateDocument(projectPath, { stopRequested: false }).catch(() => undefined);
    if (data["processing"] === true) await updateDocument(projectPath, { processing: false }).catch(() => undefined);
  } catch {
    // Clean-up is best effort; the next start tries again.
  }
}

async function setUpClaudeMd(projectId: string, name: string, folder: string): Promise<void> {
  if (setupQueued.has(projectId)) return;
  // The onboarding switch is the person's standing answer: off, no project is asked about or written to.
  if (localStorage.getItem(kStorageKeys.claudemdPending) !== "true") return;
  setupQueued.add(projectId);
  try {
    const go = await showConfirmDialog(translate("claudemd_confirm", { name, path: folder }), {
      title: translate("claudemd_confirm_title"),
      confirmText: translate("claudemd_confirm_button"),
    });
    if (!go) {
      await updateDocument(`projects/${projectId}`, { claudemdSetupDone: true });
      appendSystemLog(translate("log_claudemd_declined"), projectId);
      return;
    }
    // The program's own set-up, not something the person said: a system line, no user message.
    queuePrompt(projectId, kClaudeMdSetupPrompt, "mobile", folder, undefined, undefined, undefined, { shown: null });
    await updateDocument(`projects/${projectId}`, { claudemdSetupDone: true });
    appendSystemLog(translate("log_claudemd_started"), projectId);
  } catch (err) {
    appendSystemLog(translate("log_claudemd_failed", { error: errorText(err) }), projectId);
  }
}

/** A project that left both queries: its listeners end and it leaves the map. */
function dropProject(projectId: string): void {
  stopMessageListener(projectId);
  stopPinsListener(projectId);
  page.projectMap.delete(projectId);
}

/** Decides in the background whether this desktop serves an own project; it enters once that is yes. */
function decideAdoption(id: string, path: string, data: Record<string, unknown>): void {
  const key = servedKey(id, path);
  if (deciding.has(key)) return;
  deciding.add(key);
  void isServedHere(id, typeof data["name"] === "string" ? data["name"] : id, path, data).then((yes) => {
    deciding.delete(key);
    if (!yes) return;
    served.add(key);
    const latest = latestOwn.get(id);
    if (!latest || !members.own.has(id)) return;
    applyProject("own", id, latest);
    afterSnapshot();
  });
}

/** An added or modified project document: the map entry, and listeners for a project with a folder. */
function applyProject(query: Query, id: string, data: Record<string, unknown>): void {
  const entry = projectEntryOf(data, query === "team");
  if (query === "own" && entry.path && !served.has(servedKey(id, entry.path))) {
    decideAdoption(id, entry.path, data);
    return;
  }
  page.projectMap.set(id, entry);
  if (window.vexloActiveProjectId === id) intakeHooks.refreshTeamHeader(id);
  if (entry.path && !hasMessageListener(id)) {
    ensureTabState(id);
    appendActivityNote(translate("log_watching", { name: entry.name }), id);
    logLeftoverRuns(id);
    listenToProject(id, entry.path);
    if (query === "own") {
      void cleanUpAfterStart(id, data);
      if (data["claudemdSetupDone"] !== true) void setUpClaudeMd(id, entry.name, entry.path);
    }
  }
  if (entry.path) ensurePinsListener(id);
}

function onSnapshot(query: Query, view: QueryView, uid: string): void {
  for (const change of view.changes) {
    const id = change.doc.id;
    const data = change.doc.data;
    if (query === "team" && data["userId"] === uid) continue;
    if (change.type === "removed") {
      members[query].delete(id);
      if (query === "own") latestOwn.delete(id);
      if (!members.own.has(id) && !members.team.has(id)) dropProject(id);
      continue;
    }
    members[query].add(id);
    if (query === "own") latestOwn.set(id, data);
    applyProject(query, id, data);
  }
  afterSnapshot();
}

function afterSnapshot(): void {
  const count = page.projectMap.size;
  setListenerStatus("online", translate("toolbar_listening", { count }), "toolbar_listening", { count });
  try {
    afterProjectSnapshot();
  } catch (err) {
    console.error("[projects] view update failed:", err);
  }
}

function resetIntake(): void {
  stopAllMessageListeners();
  members.own.clear();
  members.team.clear();
  setupQueued.clear();
  served.clear();
  deciding.clear();
  latestOwn.clear();
  forgetAdoptionSession();
  forgetAllRunExtras();
}

/** The last step of signing in: both project listeners. */
export function startProjectListeners(ctx: SessionContext): void {
  const uid = ctx.user.uid;
  resetIntake();
  const stopOwn = watchQuery(
    "projects",
    {
      where: [
        { field: "userId", op: "==", value: uid },
        { field: "desktopId", op: "==", value: ctx.desktopId },
      ],
      orderBy: { field: "createdAt", direction: "desc" },
    },
    (view) => {
      if (ctx.isCurrent()) onSnapshot("own", view, uid);
    },
    (err) => {
      console.error("[projects] listener error:", err);
      appendSystemLog(`⚠️ Projects listener error: ${err.message}`);
    },
  );
  const stopTeam = watchQuery(
    "projects",
    {
      where: [
        { field: "teamMode", op: "==", value: true },
        { field: "members", op: "array-contains", value: uid },
      ],
    },
    (view) => {
      if (ctx.isCurrent()) onSnapshot("team", view, uid);
    },
    (err) => console.error("[team-projects] listener error:", err),
  );
  sessionResources.track("ownProjectListener", stopOwn);
  sessionResources.track("teamProjectListener", stopTeam);
  sessionResources.track("projectMessageListeners", resetIntake);
}

/** Deleting a project from the settings list: its listeners end and it leaves the map at once. */
export async function deleteProjectDocument(projectId: string): Promise<void> {
  dropProject(projectId);
  members.own.delete(projectId);
  members.team.delete(projectId);
  await deleteDocument(`projects/${projectId}`);
}
