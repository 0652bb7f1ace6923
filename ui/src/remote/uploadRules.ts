// Which local files named in an answer may go to the cloud for this project. The page's lexical check is a
// first filter; the host decides, given the project's folder, when it reads the file.
import { page } from "../app/pageState";
import { readFileBytes } from "../host/runCommands";
import { refusalForUpload } from "../logic/pathRules";

/** The largest file an answer may send or pin: it is read whole into memory before the upload. */
export const kMaxUploadBytes = 100 * 1024 * 1024;

/** The folder whose files an answer of the project may send, or null when the project has none. */
export function uploadFolder(projectId: string): string | null {
  return page.projectMap.get(projectId)?.path || null;
}

/** Why the file may not be sent (naming the path), or null when the host is to decide. */
export function uploadRefusal(projectId: string, path: string): string | null {
  const project = page.projectMap.get(projectId);
  const folder = uploadFolder(projectId);
  if (folder === null) return `Access denied: cannot read '${path}': the project has no folder`;
  const refusal = refusalForUpload(path, { teamMode: project?.teamMode === true, projectFolder: folder });
  if (refusal === null) return null;
  return refusal.includes(path) ? refusal : `${refusal} ('${path}')`;
}

/** Reads a file an answer of the project named, for the host to judge against the project's folder. */
export async function readAnswerFile(projectId: string, path: string): Promise<number[]> {
  const folder = uploadFolder(projectId);
  if (folder === null) throw new Error(`Access denied: cannot read '${path}': the project has no folder`);
  return readFileBytes(path, folder);
}
