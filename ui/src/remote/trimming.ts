// Keeps each conversation at its newest 50 message documents.
import { runQuery } from "../cloud/queries";
import { commitInBatches } from "../cloud/writes";

const kKeepMessages = 50;

export async function trimOldMessages(projectId: string): Promise<void> {
  const docs = await runQuery(`projects/${projectId}/messages`, { orderBy: { field: "time", direction: "asc" } });
  if (docs.length <= kKeepMessages) return;
  const old = docs.slice(0, docs.length - kKeepMessages);
  await commitInBatches(old.map((d) => ({ kind: "delete" as const, path: d.path })));
  console.info(`[trimOldMessages] ${projectId.slice(0, 8)} deleted ${old.length} old messages`);
}

/** Deletes every message of the project, in batches of at most 500. */
export async function deleteAllMessages(projectId: string): Promise<void> {
  const docs = await runQuery(`projects/${projectId}/messages`);
  await commitInBatches(docs.map((d) => ({ kind: "delete" as const, path: d.path })));
}
