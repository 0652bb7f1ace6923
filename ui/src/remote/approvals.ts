// A run's permission requests on the desktop: the card in the conversation, the document the phones
// answer (projects/{id}/permissionRequests/{requestId}), and the one answer that reaches the host.
// The cloud decides which answer came first (its rules take an answer only while the request is
// pending); the desktop acts only on an answer from the project owner's clients, once per request.
import { page } from "../app/pageState";
import { readDoc, serverTime, writeDoc } from "../cloud/documents";
import { watchQuery } from "../cloud/queries";
import { commitInBatches, deleteDocument, updateDocument } from "../cloud/writes";
import { answerPermission } from "../host/approvalCommands";
import { admitPermissionAnswer } from "../host/trustCommands";
import { errorText } from "../host/bridge";
import { formatLogTime, translate } from "../i18n";
import {
  admissionFields,
  answerFields,
  answerFromDocument,
  denialMessage,
  judgeCloudAnswer,
  requestFromEvent,
  trustsAnswer,
  type Answer,
  type Behavior,
  type LocalState,
  type PermissionRequest,
} from "../logic/approvalRules";
import { textOr } from "../logic/cloudValues";
import { appendApprovalCard, type ApprovalCard } from "../view/approvalCard";
import { setActivity } from "../view/activity";
import { appendSystemLog, createAssistantContainer } from "../view/conversation";
import { noticeFacility } from "./completionNotice";
import { sendPhoneNotice } from "./phoneNotices";
import { tabStateOf } from "./runState";
import { markStatusDirty } from "./statusMirror";

/** How long the desktop's own answer may wait for the cloud's verdict before it acts on it anyway. */
const kClaimWaitMs = 5000;

interface Tracked {
  request: PermissionRequest;
  path: string;
  state: LocalState;
  card: ApprovalCard;
  /** The host is checking a phone's answer; later snapshots wait for its verdict. */
  checking: boolean;
}

interface RunApprovals {
  requests: Map<string, Tracked>;
  stopListener: (() => void) | null;
  strangerLogged: boolean;
}

const runs = new Map<string, RunApprovals>();

function runOf(projectId: string): RunApprovals {
  let run = runs.get(projectId);
  if (!run) {
    run = { requests: new Map(), stopListener: null, strangerLogged: false };
    runs.set(projectId, run);
  }
  return run;
}

/** How many requests of the project's run wait for an answer (the status document says so). */
export function waitingApprovals(projectId: string): number {
  let n = 0;
  for (const t of runs.get(projectId)?.requests.values() ?? []) if (t.state.phase === "pending" || t.state.phase === "claiming") n++;
  return n;
}

function desktopName(): string {
  const input = document.getElementById("settings-desktop-name") as HTMLInputElement | null;
  return input?.value.trim() || translate("approval_this_desktop");
}

function answerText(answer: Answer): string {
  const who = answer.by.deviceName || translate("approval_a_phone");
  const time = formatLogTime().slice(0, 5);
  const key = answer.behavior === "deny" ? "approval_denied_by" : answer.allowToolForRun ? "approval_allowed_run_by" : "approval_allowed_by";
  return translate(key, { who, time });
}

/** The one answer of a request reaches the host; the card says who gave it. */
async function act(projectId: string, t: Tracked, answer: Answer): Promise<void> {
  t.state = { phase: "answered", answer };
  t.card.settle(answerText(answer), answer.behavior === "allow" ? "allowed" : "denied");
  markStatusDirty(projectId);
  try {
    await answerPermission({
      projectId,
      requestId: t.request.requestId,
      behavior: answer.behavior,
      allowToolForRun: answer.allowToolForRun,
      ...(answer.behavior === "deny" ? { message: denialMessage(answer) } : {}),
    });
  } catch (err) {
    // The host closed it meanwhile (time limit, stop): its permission_resolved event says which.
    appendSystemLog(translate("approval_answer_failed", { error: errorText(err) }), projectId);
  }
}

function considerDocument(projectId: string, requestId: string, data: Record<string, unknown>): void {
  const run = runs.get(projectId);
  const t = run?.requests.get(requestId);
  const owner = page.currentUser?.uid;
  if (!run || !t || !owner || t.checking) return;
  const answer = answerFromDocument(data);
  if (!answer) return;
  const verdict = judgeCloudAnswer(t.state, answer, owner, page.desktopId ?? "");
  if (verdict === "not_owner" && !run.strangerLogged) {
    run.strangerLogged = true;
    appendSystemLog(translate("approval_other_account"), projectId);
  }
  if (verdict === "act") void actIfTrusted(projectId, t, answer);
}

/** The request document as the desktop first wrote it: waiting, with no answer. */
function requestFields(request: PermissionRequest): Record<string, unknown> {
  return {
    toolName: request.toolName,
    summary: request.summary,
    detail: request.detail,
    desktopId: page.desktopId ?? "",
    createdAt: serverTime(),
    status: "pending",
  };
}

/**
 * A phone's "allowed" runs a tool here, so the host first checks that a device this desktop paired
 * signed it. A refused one counts as no answer: the request is written afresh (the rules take no
 * second answer on the old one), so the phones and the desktop can still answer it.
 */
async function actIfTrusted(projectId: string, t: Tracked, answer: Answer): Promise<void> {
  let admission: { act: boolean; reason: string; deviceName?: string } | null = null;
  if (answer.behavior === "allow") {
    t.checking = true;
    try {
      admission = await admitPermissionAnswer(admissionFields(projectId, t.request.requestId, answer));
    } catch (err) {
      console.warn("[approvals] answer not checked:", errorText(err));
    } finally {
      t.checking = false;
    }
  }
  if (t.state.phase !== "pending") return;
  if (trustsAnswer(answer, admission)) {
    // The name this desktop paired the device under, rather than the one the answer gives itself.
    const paired = admission?.deviceName ? { ...answer, by: { ...answer.by, deviceName: admission.deviceName } } : answer;
    await act(projectId, t, paired);
    return;
  }
  const who = answer.by.deviceName || translate("approval_a_phone");
  appendSystemLog(translate("approval_unsigned_answer", { who }), projectId);
  console.warn(`[approvals] answer from ${who} refused: ${admission?.reason ?? "not checked"}`);
  try {
    await deleteDocument(t.path);
    if (t.state.phase === "pending") await writeDoc(t.path, requestFields(t.request), { merge: false });
  } catch (err) {
    console.warn("[approvals] request not reopened:", errorText(err));
  }
}

function listen(projectId: string, run: RunApprovals): void {
  if (run.stopListener) return;
  run.stopListener = watchQuery(
    `projects/${projectId}/permissionRequests`,
    {},
    (view) => {
      for (const change of view.changes) {
        if (change.type === "removed") continue;
        // One run per project at a time: a request this run never made was left by one that ended
        // without its clean-up (the page closed mid-run), and nobody can answer it any more.
        if (!run.requests.has(change.doc.id)) void deleteDocument(change.doc.path).catch(() => undefined);
        else considerDocument(projectId, change.doc.id, change.doc.data);
      }
    },
    (err) => console.warn("[approvals] listener error:", err.message),
  );
}

type ClaimOutcome = "written" | "refused" | "no_verdict";

async function claim(path: string, fields: Record<string, unknown>): Promise<ClaimOutcome> {
  let timer: number | undefined;
  const wait = new Promise<ClaimOutcome>((resolve) => {
    timer = window.setTimeout(() => resolve("no_verdict"), kClaimWaitMs);
  });
  const write = updateDocument(path, fields).then(
    (): ClaimOutcome => "written",
    (err: unknown): ClaimOutcome => (textOr((err as { code?: unknown } | null)?.code, "") === "permission-denied" ? "refused" : "no_verdict"),
  );
  try {
    return await Promise.race([write, wait]);
  } finally {
    window.clearTimeout(timer);
  }
}

/**
 * The person at the desktop answered. The cloud's rule takes the answer only while the request is
 * pending: refused means a phone came first, and its answer (read back) is the one acted on. When the
 * cloud gives no verdict in time (offline), the person at the desktop decides.
 */
async function answerHere(projectId: string, requestId: string, behavior: Behavior, allowToolForRun: boolean): Promise<void> {
  const t = runs.get(projectId)?.requests.get(requestId);
  const uid = page.currentUser?.uid;
  if (!t || !uid || t.state.phase !== "pending") return;
  const answer: Answer = { behavior, allowToolForRun: behavior === "allow" && allowToolForRun, by: { uid, deviceName: desktopName(), desktopId: page.desktopId ?? "" } };
  t.state = { phase: "claiming" };
  t.card.setBusy(true);
  const outcome = await claim(t.path, { ...answerFields(answer), answeredAt: serverTime() });
  if (t.state.phase !== "claiming") return; // the host closed it meanwhile
  if (outcome !== "refused") {
    await act(projectId, t, answer);
    return;
  }
  t.state = { phase: "pending" };
  t.card.setBusy(false);
  const data = await readDoc(t.path).catch(() => null);
  if (data) considerDocument(projectId, requestId, data);
}

function notify(projectId: string, tool: string): void {
  try {
    const facility = noticeFacility();
    if (!facility.isWindowHidden()) return;
    const name = page.projectMap.get(projectId)?.name || translate("fallback_unknown_project");
    facility.show("vexlo", translate("notify_approval", { name, tool }));
  } catch (err) {
    console.warn("[notify] Approval notice failed:", err);
  }
}

/** A `permission_request` run event: the card, the document for the phones, and the listener for answers. */
export function onPermissionRequest(projectId: string, event: Record<string, unknown>): void {
  const request = requestFromEvent(event);
  if (!request) return;
  const run = runOf(projectId);
  if (run.requests.has(request.requestId)) return;
  const state = tabStateOf(projectId);
  if (!state.assistantContainer) state.assistantContainer = createAssistantContainer(projectId);
  const card = appendApprovalCard(
    state.assistantContainer,
    {
      request,
      projectName: page.projectMap.get(projectId)?.name || projectId,
      onAnswer: (behavior, forRun) => void answerHere(projectId, request.requestId, behavior, forRun),
    },
    projectId,
  );
  const path = `projects/${projectId}/permissionRequests/${request.requestId}`;
  run.requests.set(request.requestId, { request, path, state: { phase: "pending" }, card, checking: false });
  setActivity(translate("activity_waiting_approval", { tool: request.toolName }), projectId);
  markStatusDirty(projectId);
  writeDoc(path, requestFields(request), { merge: false }).catch((err: unknown) => console.warn("[approvals] request not written:", errorText(err)));
  listen(projectId, run);
  notify(projectId, request.toolName);
  sendPhoneNotice(projectId, "needs-answer");
}

/** A `permission_resolved` run event: the host closed a request (time limit, stop) or confirms an answer. */
export function onPermissionResolved(projectId: string, event: Record<string, unknown>): void {
  const t = runs.get(projectId)?.requests.get(textOr(event["requestId"], ""));
  if (!t || t.state.phase === "answered" || t.state.phase === "closed") return;
  const reason = textOr(event["reason"], "");
  const allowed = event["behavior"] === "allow";
  markStatusDirty(projectId);
  if (reason === "answered") {
    t.state = { phase: "closed", reason };
    t.card.settle(translate(allowed ? "approval_allow" : "approval_deny"), allowed ? "allowed" : "denied");
    return;
  }
  const closedBy = reason === "timeout" ? "timeout" : "stopped";
  t.state = { phase: "closed", reason: closedBy };
  t.card.settle(translate(`approval_${closedBy}`), "denied");
  updateDocument(t.path, { status: closedBy }).catch(() => undefined);
}

/**
 * The run ended: what still waited is closed on the card, and the run's request documents go (they may
 * hold file contents, and the answer that follows says what was done).
 */
export async function endRunApprovals(projectId: string): Promise<void> {
  const run = runs.get(projectId);
  if (!run) return;
  runs.delete(projectId);
  run.stopListener?.();
  for (const t of run.requests.values()) {
    if (t.state.phase === "pending" || t.state.phase === "claiming") t.card.settle(translate("approval_ended"), "closed");
  }
  await commitInBatches([...run.requests.values()].map((t) => ({ kind: "delete" as const, path: t.path }))).catch((err: unknown) =>
    console.warn("[approvals] requests not deleted:", errorText(err)),
  );
}
