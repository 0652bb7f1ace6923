// Pin documents: where a project's pins live, saving proposals with the VERSION and BUILD rules, the
// user's choices on them, deleting.
import { page } from "../app/pageState";
import { serverTime } from "../cloud/documents";
import { runQuery } from "../cloud/queries";
import { deleteObjectIfPresent, objectDownloadUrl, uploadObject } from "../cloud/storage";
import { addDocument, commitInBatches, deleteDocument, type BatchOp } from "../cloud/writes";
import { errorText, hasBridge } from "../host/bridge";
import { getFileSize } from "../host/runCommands";
import { translate } from "../i18n";
import type { PinDraft } from "../logic/directives";
import { megabytes, safeFileName } from "../logic/fileNames";
import { folderKey } from "../logic/folderKey";
import { textOr } from "../logic/cloudValues";
import {
  choiceWrites,
  deletionWrites,
  objectsFreedBy,
  pinStateOf,
  planVersionSave,
  type Pin,
  type PinChoice,
  type PinWrite,
} from "../logic/pinList";
import { appendSystemLog } from "../view/conversation";
import { tabStateOf } from "./runState";
import { kMaxUploadBytes, readAnswerFile, uploadFolder, uploadRefusal } from "./uploadRules";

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

/** Deletes the build objects no pin serves any more; a failure is logged and leaves the object. */
async function freeObjects(projectId: string, writes: readonly PinWrite[]): Promise<void> {
  const uid = page.currentUser?.uid;
  if (!uid) return;
  for (const path of objectsFreedBy(writes, `builds/${uid}/`)) await deleteObjectIfPresent(path).catch(logFailure(projectId));
}

/** A VERSION from an answer proposes; the kept VERSION pin changes only when the user keeps the proposal. */
async function saveVersion(projectId: string, target: string, pin: PinDraft): Promise<void> {
  const stored = await runQuery(target, { where: [{ field: "type", op: "==", value: "VERSION" }] });
  const plan = planVersionSave(
    stored.map((doc) => ({ doc, content: textOr(doc.data["content"], ""), state: pinStateOf(doc.data["state"]) })),
    pin.content,
  );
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

/** The extension of an Android package an answer may pin, or null for any other file. */
function buildExtension(path: string): "apk" | "aab" | null {
  const match = /\.(apk|aab)$/i.exec(path);
  return match ? (match[1]?.toLowerCase() as "apk" | "aab") : null;
}

/**
 * A BUILD from an answer uploads the file to an object of its own and proposes it; the kept build of
 * the kind, and every address already handed out for it, stays as it is until the user keeps the new one.
 */
async function uploadBuild(projectId: string, pin: PinDraft, target: string): Promise<void> {
  const uid = page.currentUser?.uid;
  if (!hasBridge() || !uid) return;
  const refused = (why: string): void => {
    console.warn("[Pins] Build not uploaded:", why);
    appendSystemLog(translate("log_pin_load_failed", { error: why }), projectId);
  };
  // The kind names a storage object, so it keeps only safe characters.
  const kind = safeFileName(pin.description.toLowerCase() || "debug");
  const refusal = uploadRefusal(projectId, pin.content);
  const folder = uploadFolder(projectId);
  if (refusal || folder === null) return refused(refusal ?? pin.content);
  const extension = buildExtension(pin.content);
  if (!extension) return refused(`Access denied: cannot read '${pin.content}': a build is an .apk or .aab file`);
  const size = await getFileSize(pin.content, folder);
  if (typeof size !== "number" || !Number.isFinite(size)) return refused("Invalid file size");
  if (size > kMaxUploadBytes) return refused(`'${pin.content}' exceeds the 100MB limit (${megabytes(size)}MB)`);
  appendSystemLog(translate("log_build_uploading", { type: kind }), projectId);
  const bytes = Uint8Array.from(await readAnswerFile(projectId, pin.content));
  const storagePath = `builds/${uid}/${projectId}/${kind}-${Date.now()}.${extension}`;
  await uploadObject(storagePath, bytes, "application/vnd.android.package-archive");
  const url = await objectDownloadUrl(storagePath);
  await addDocument(target, { type: "BUILD", content: url, description: kind, storagePath, createdAt: serverTime(), state: "proposed" });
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
  return deletePin(projectId, pin.id, pin._source).then(async () => {
    appendSystemLog(translate("log_pin_deleted"), projectId);
    await freeObjects(projectId, [{ op: "delete", pin }]);
  }, logFailure(projectId));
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
  const writes = choiceWrites(pin, choice, list);
  return commitPinWrites(projectId, writes)
    .then(() => freeObjects(projectId, writes))
    .catch(logFailure(projectId));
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
  await freeObjects(projectId, writes);
  for (const w of writes) {
    appendSystemLog(
      w.op === "delete" ? translate("log_pin_deleted") : translate("log_pin_delete_proposed", { type: w.pin.type }),
      projectId,
    );
  }
}
