// Pin documents: where a project's pins live, saving proposals with the VERSION and BUILD rules, the
// user's choices on them, deleting.
import { page } from "../app/pageState";
import { serverTime } from "../cloud/documents";
import { runQuery } from "../cloud/queries";
import { objectDownloadUrl, uploadObject } from "../cloud/storage";
import { addDocument, commitInBatches, deleteDocument, updateDocument, type BatchOp } from "../cloud/writes";
import { errorText, hasBridge } from "../host/bridge";
import { translate } from "../i18n";
import type { PinDraft } from "../logic/directives";
import { safeFileName } from "../logic/fileNames";
import { folderKey } from "../logic/folderKey";
import { textOr } from "../logic/cloudValues";
import {
  choiceWrites,
  deletionWrites,
  pinStateOf,
  planVersionSave,
  type Pin,
  type PinChoice,
  type PinWrite,
} from "../logic/pinList";
import { appendSystemLog } from "../view/conversation";
import { tabStateOf } from "./runState";
import { readAnswerFile, uploadRefusal } from "./uploadRules";

/** The folder's shared pin collection when the project has a folder and a user is signed in. */
export function sharedPinsPath(projectId: string): string | null {
  const path = page.projectMap.get(projectId)?.path;
  const uid = page.currentUser?.uid;
  return path && uid ? `users/${uid}/folderPins/${folderKey(path)}/pins` : null;
}

export function legacyPinsPath(projectId: string): string {
  return `projects/${projectId}/pins`;
}

function targetPath(projectId: string): string {
  return sharedPinsPath(projectId) ?? legacyPinsPath(projectId);
}

const logFailure = (projectId: string) => (err: unknown): void =>
  appendSystemLog(translate("log_pin_load_failed", { error: errorText(err) }), projectId);

/** A VERSION from an answer proposes; the kept VERSION pin changes only when the user keeps the proposal. */
async function saveVersion(projectId: string, target: string, pin: PinDraft): Promise<void> {
  const stored = await runQuery(target, { where: [{ field: "type", op: "==", value: "VERSION" }] });
  const plan = planVersionSave(
    stored.map((doc) => ({ doc, content: textOr(doc.data["content"], ""), state: pinStateOf(doc.data["state"]) })),
    pin.content,
  );
  if (plan.update) {
    await updateDocument(plan.update.doc.path, { content: pin.content, description: pin.description, createdAt: serverTime() });
    appendSystemLog(translate("log_pin_proposed", { type: pin.type }), projectId);
  }
  for (const stale of plan.remove) await deleteDocument(stale.doc.path);
  if (plan.add) await addProposal(projectId, target, pin);
}

async function addProposal(projectId: string, target: string, pin: PinDraft): Promise<void> {
  const doc: Record<string, unknown> = {
    type: pin.type,
    content: pin.content,
    description: pin.description,
    createdAt: serverTime(),
    state: "proposed",
  };
  if (pin.tag) doc["tag"] = pin.tag;
  await addDocument(target, doc);
  appendSystemLog(translate("log_pin_proposed", { type: pin.type }), projectId);
}

/** Every pin from an answer starts as a proposal; the user keeps or discards it in the pins sheet. */
async function savePinNow(projectId: string, pin: PinDraft): Promise<void> {
  const target = targetPath(projectId);
  if (pin.type === "BUILD") {
    await uploadBuild(projectId, pin, target);
    return;
  }
  if (pin.type === "VERSION") {
    await saveVersion(projectId, target, pin);
    return;
  }
  // The listed pins include the project's older collection: a pin kept there is not proposed again
  // into the shared one, where the kept copy would hide the proposal from the user for good.
  const listed = tabStateOf(projectId).pins as Pin[];
  if (listed.some((p) => p.type === pin.type && p.content === pin.content)) return;
  const same = await runQuery(target, {
    where: [
      { field: "type", op: "==", value: pin.type },
      { field: "content", op: "==", value: pin.content },
    ],
  });
  if (same.length > 0) return;
  await addProposal(projectId, target, pin);
}

/** Per project, the saves in flight: each waits for the previous, so two VERSION pins never race. */
const saving = new Map<string, Promise<void>>();

/** Saves a pin from a marker (not awaited by the scan); failures are logged. */
export function savePin(projectId: string, pin: PinDraft): void {
  const previous = saving.get(projectId) ?? Promise.resolve();
  const next = previous.then(() => savePinNow(projectId, pin).catch(logFailure(projectId)));
  saving.set(projectId, next);
  void next.then(() => {
    if (saving.get(projectId) === next) saving.delete(projectId);
  });
}

async function uploadBuild(projectId: string, pin: PinDraft, target: string): Promise<void> {
  const uid = page.currentUser?.uid;
  if (!hasBridge() || !uid) return;
  // The kind names a storage object, so it keeps only safe characters.
  const kind = safeFileName(pin.description.toLowerCase() || "debug");
  const refusal = uploadRefusal(projectId, pin.content);
  if (refusal) {
    console.warn("[Pins] Build not uploaded:", refusal);
    appendSystemLog(translate("log_pin_load_failed", { error: refusal }), projectId);
    return;
  }
  appendSystemLog(translate("log_build_uploading", { type: kind }), projectId);
  const bytes = Uint8Array.from(await readAnswerFile(projectId, pin.content));
  const objectPath = `builds/${uid}/${projectId}/${kind}.apk`;
  await uploadObject(objectPath, bytes, "application/vnd.android.package-archive");
  const url = await objectDownloadUrl(objectPath);
  const existing = await runQuery(target, {
    where: [
      { field: "type", op: "==", value: "BUILD" },
      { field: "description", op: "==", value: kind },
    ],
  });
  // The address is the desktop's own and the object behind the old one was just replaced, so an
  // existing pin of this kind follows it in whatever state the user left it; a new kind is proposed.
  const first = existing[0];
  if (first) await updateDocument(first.path, { content: url, createdAt: serverTime() });
  else await addDocument(target, { type: "BUILD", content: url, description: kind, createdAt: serverTime(), state: "proposed" });
  appendSystemLog(translate("log_build_uploaded", { type: kind }), projectId);
}

function collectionOf(projectId: string, source: Pin["_source"]): string {
  const collection = source === "shared" ? sharedPinsPath(projectId) : legacyPinsPath(projectId);
  if (!collection) throw new Error("no shared pin collection for this project");
  return collection;
}

/** Deletes a pin from the collection its source names. */
export async function deletePin(projectId: string, pinId: string, source: Pin["_source"]): Promise<void> {
  await deleteDocument(`${collectionOf(projectId, source)}/${pinId}`);
}

/** Deletes one pin and logs the outcome. */
export function deletePinLogged(projectId: string, pin: Pin): Promise<void> {
  return deletePin(projectId, pin.id, pin._source).then(
    () => appendSystemLog(translate("log_pin_deleted"), projectId),
    logFailure(projectId),
  );
}

/** Writes a list of pin changes at once, so that keeping a VERSION never leaves two kept versions. */
function commitPinWrites(projectId: string, writes: readonly PinWrite[]): Promise<void> {
  return commitInBatches(
    writes.map((w): BatchOp => {
      const path = `${collectionOf(projectId, w.pin._source)}/${w.pin.id}`;
      return w.op === "delete" ? { kind: "delete", path } : { kind: "update", path, fields: w.fields };
    }),
  );
}

/** The user's Keep, Discard or Delete on a pin of the sheet; failures are logged. */
export function choosePin(projectId: string, pin: Pin, choice: PinChoice): Promise<void> {
  const list = tabStateOf(projectId).pins as Pin[];
  return commitPinWrites(projectId, choiceWrites(pin, choice, list)).catch(logFailure(projectId));
}

/** A delete marker of an answer: withdraws proposals, asks the user about kept pins. */
export async function proposeDeletion(projectId: string, target: { type: string } | { content: string }): Promise<void> {
  const writes = deletionWrites(tabStateOf(projectId).pins as Pin[], target);
  if (writes.length === 0) return;
  try {
    await commitPinWrites(projectId, writes);
  } catch (err) {
    logFailure(projectId)(err);
    return;
  }
  for (const w of writes) {
    appendSystemLog(
      w.op === "delete" ? translate("log_pin_deleted") : translate("log_pin_delete_proposed", { type: w.pin.type }),
      projectId,
    );
  }
}
