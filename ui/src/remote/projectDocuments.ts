// Project documents written from the settings project list.
import { page } from "../app/pageState";
import { serverTime } from "../cloud/documents";
import { runQuery } from "../cloud/queries";
import { addDocumentNow, updateDocument } from "../cloud/writes";
import type { NewProject } from "../tabs/viewActions";
import { adoptAddedHere } from "./projectAdoption";

export async function countUserProjects(uid: string): Promise<number> {
  const docs = await runQuery("projects", { where: [{ field: "userId", op: "==", value: uid }] });
  return docs.length;
}

export async function addProject(project: NewProject): Promise<void> {
  const uid = page.currentUser?.uid;
  if (!uid || !page.desktopId) throw new Error("Not signed in");
  const added = addDocumentNow("projects", {
    userId: uid,
    name: project.name,
    path: project.path,
    desktopId: page.desktopId,
    createdAt: serverTime(),
  });
  // Added here, so served here: recorded with the host before the listener can ask about it.
  await Promise.all([adoptAddedHere(added.path.slice(added.path.lastIndexOf("/") + 1), project.path), added.written]);
}

export async function updateProject(projectId: string, project: NewProject): Promise<void> {
  await adoptAddedHere(projectId, project.path);
  await updateDocument(`projects/${projectId}`, { name: project.name, path: project.path });
}
