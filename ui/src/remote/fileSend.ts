// A file the answer sends to the phone: size check, read, upload under a safe name, download address.
import { page } from "../app/pageState";
import { objectDownloadUrl, uploadObject } from "../cloud/storage";
import { errorText } from "../host/bridge";
import { getFileSize } from "../host/runCommands";
import type { SendFileRequest } from "../logic/directives";
import { contentTypeFor, megabytes, safeFileName } from "../logic/fileNames";
import { sendFileExpireAt } from "../logic/uploadExpiry";
import { appendSystemLog } from "../view/conversation";
import { runExtras } from "./runState";
import { kMaxUploadBytes, readAnswerFile, uploadFolder, uploadRefusal } from "./uploadRules";

const kUploadTimeoutMs = 5 * 60 * 1000;

function withTimeout<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = window.setTimeout(() => reject(new Error(message)), ms);
    work.then(
      (v) => {
        window.clearTimeout(timer);
        resolve(v);
      },
      (e: unknown) => {
        window.clearTimeout(timer);
        reject(e);
      },
    );
  });
}

async function sendFile(projectId: string, file: SendFileRequest): Promise<void> {
  const log = (text: string): void => appendSystemLog(text, projectId);
  const uid = page.currentUser?.uid;
  if (!uid) throw new Error("Not signed in");
  log(`Uploading file: ${file.name}`);
  const refusal = uploadRefusal(projectId, file.path);
  const folder = uploadFolder(projectId);
  if (refusal || folder === null) {
    console.warn("[SENDFILE] refused:", refusal);
    throw new Error(refusal ?? file.path);
  }
  const size = await getFileSize(file.path, folder);
  if (typeof size !== "number" || !Number.isFinite(size)) throw new Error("Invalid file size");
  if (size > kMaxUploadBytes) {
    log(`SENDFILE skipped: ${file.name} exceeds 100MB limit (${megabytes(size)}MB)`);
    return;
  }
  const bytes = Uint8Array.from(await readAnswerFile(projectId, file.path));
  const storagePath = `sendfiles/${uid}/${projectId}/${Date.now()}_${safeFileName(file.name)}`;
  await withTimeout(uploadObject(storagePath, bytes, contentTypeFor(file.name)), kUploadTimeoutMs, "Upload timed out (5 min)");
  const downloadURL = await objectDownloadUrl(storagePath);
  runExtras(projectId).pendingSendfile = {
    name: file.name,
    size: bytes.length,
    storagePath,
    downloadURL,
    expireAt: sendFileExpireAt(storagePath, uid) ?? "",
    downloaded: false,
    expired: false,
  };
  log(`File ready for download: ${file.name} (${megabytes(bytes.length)}MB)`);
}

/** Starts the upload; the run waits for it before writing the answer. A failure leaves no file. */
export function startFileSend(projectId: string, file: SendFileRequest): void {
  const extras = runExtras(projectId);
  const previous = extras.sendfileUpload ?? Promise.resolve();
  extras.sendfileUpload = previous.then(() =>
    sendFile(projectId, file).catch((err: unknown) =>
      appendSystemLog(`SENDFILE upload failed: ${errorText(err)}`, projectId),
    ),
  );
}
