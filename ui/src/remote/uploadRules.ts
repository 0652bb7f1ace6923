// Which local files named in an answer may go to the cloud for this project.
import { page } from "../app/pageState";
import { refusalForUpload } from "../logic/pathRules";

export function uploadRefusal(projectId: string, path: string): string | null {
  const project = page.projectMap.get(projectId);
  return refusalForUpload(path, { teamMode: project?.teamMode === true, projectFolder: project?.path ?? null });
}
