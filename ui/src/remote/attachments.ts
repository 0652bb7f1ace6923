// A file a phone attached: read from Cloud Storage once, written to a local temporary file for Claude
// Code, and the stored object removed.
import { deleteObjectAt, readObject } from "../cloud/storage";
import { writeTempFile } from "../host/runCommands";
import { attachmentTempName } from "../logic/fileNames";

export async function downloadAttachment(storagePath: string, imageName: string): Promise<string> {
  const bytes = await readObject(storagePath);
  const localPath = await writeTempFile(attachmentTempName(imageName, Date.now()), Array.from(bytes));
  deleteObjectAt(storagePath).catch(() => undefined);
  return localPath;
}
