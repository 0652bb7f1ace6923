// Pin documents: where a project's pins live, saving with the VERSION and BUILD rules, deleting.
import { page } from "../app/pageState";
import { serverTime } from "../cloud/documents";
import { runQuery } from "../cloud/queries";
import { objectDownloadUrl, uploadObject } from "../cloud/storage";
import { addDocument, deleteDocument, updateDocument } from "../cloud/writes";
import { errorText, hasBridge } from "../host/bridge";
import { readFileBytes } from "../host/runCommands";
import { translate } from "../i18n";
import type { PinDraft } from "../logic/directives";
import { safeFileName } from "../logic/fileNames";
import { folderKey } from "../logic/folderKey";
import type { Pin } from "../logic/pinList";
import { appendSystemLog } from "../view/conversation";
import { uploadRefusal } from "./uploadRules";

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

async function savePinNow(projectId: string, pin: PinDraft): Promise<void> {
  const target = targetPath(projectId);
  if (pin.type === "BUILD") {
    await uploadBuild(projectId, pin, target);
    return;
  }
  if (pin.type === "VERSION") {
    const versions = await runQuery(target, { where: [{ field: "type", op: "==", value: "VERSION" }] });
    const [first, ...rest] = versions;
    if (first) {
      if (first.data["content"] !== pin.content) {
        await updateDocument(first.path, { content: pin.content, description: pin.description, createdAt: serverTime() });
      }
      for (const extra of rest) await deleteDocument(extra.path);
      return;
    }
  } else {
    const same = await runQuery(target, {
      where: [
        { field: "type", op: "==", value: pin.type },
        { field: "content", op: "==", value: pin.content },
      ],
    });
    if (same.length > 0) return;
  }
  const doc: Record<string, unknown> = { type: pin.type, content: pin.content, description: pin.description, createdAt: serverTime() };
  if (pin.tag) doc["tag"] = pin.tag;
  await addDocument(target, doc);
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
  const bytes = Uint8Array.from(await readFileBytes(pin.content));
  const objectPath = `builds/${uid}/${projectId}/${kind}.apk`;
  await uploadObject(objectPath, bytes, "application/vnd.android.package-archive");
  const url = await objectDownloadUrl(objectPath);
  const existing = await runQuery(target, {
    where: [
      { field: "type", op: "==", value: "BUILD" },
      { field: "description", op: "==", value: kind },
    ],
  });
  const first = existing[0];
  if (first) await updateDocument(first.path, { content: url, createdAt: serverTime() });
  else await addDocument(target, { type: "BUILD", content: url, description: kind, createdAt: serverTime() });
  appendSystemLog(translate("log_build_uploaded", { type: kind }), projectId);
}

/** Deletes a pin from the collection its source names. */
export async function deletePin(projectId: string, pinId: string, source: Pin["_source"]): Promise<void> {
  const collection = source === "shared" ? sharedPinsPath(projectId) : legacyPinsPath(projectId);
  if (!collection) throw new Error("no shared pin collection for this project");
  await deleteDocument(`${collection}/${pinId}`);
}

/** Deletes one pin and logs the outcome. */
export function deletePinLogged(projectId: string, pin: Pin): Promise<void> {
  return deletePin(projectId, pin.id, pin._source).then(
    () => appendSystemLog(translate("log_pin_deleted"), projectId),
    logFailure(projectId),
  );
}
