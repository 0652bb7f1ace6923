// Keeps each conversation at its newest 50 message documents. A file sent to the phone goes with the
// answer that names it: once the answer is trimmed or cleared away nothing leads to the file any more.
import { page } from "../app/pageState";
import { runQuery, type CloudDoc } from "../cloud/queries";
import { deleteObjectIfPresent } from "../cloud/storage";
import { commitInBatches } from "../cloud/writes";
import { sentFilesNamedBy } from "../logic/uploadExpiry";

const kKeepMessages = 50;

export interface TrimStore {
  /** The project's messages, oldest first when asked (by `time`). */
  messages(projectId: string, oldestFirst: boolean): Promise<CloudDoc[]>;
  /** Deletes the documents, in batches of at most 500. */
  deleteDocuments(paths: string[]): Promise<void>;
  deleteObject(path: string): Promise<void>;
  uid(): string | null;
}

const cloudStore: TrimStore = {
  messages: (projectId, oldestFirst) =>
    runQuery(`projects/${projectId}/messages`, oldestFirst ? { orderBy: { field: "time", direction: "asc" } } : {}),
  deleteDocuments: (paths) => commitInBatches(paths.map((path) => ({ kind: "delete" as const, path }))),
  deleteObject: deleteObjectIfPresent,
  uid: () => page.currentUser?.uid ?? null,
};

/** Deletes the documents, then the sent files they named; a file that fails to go waits for its expiry. */
async function deleteMessages(projectId: string, docs: CloudDoc[], store: TrimStore): Promise<void> {
  await store.deleteDocuments(docs.map((d) => d.path));
  const uid = store.uid();
  if (!uid) return;
  for (const path of sentFilesNamedBy(docs.map((d) => d.data), uid, projectId)) {
    await store.deleteObject(path).catch((err: unknown) => console.warn("[trimOldMessages] Deleting a sent file failed:", path, err));
  }
}

export async function trimOldMessages(projectId: string, store: TrimStore = cloudStore): Promise<void> {
  const docs = await store.messages(projectId, true);
  if (docs.length <= kKeepMessages) return;
  const old = docs.slice(0, docs.length - kKeepMessages);
  await deleteMessages(projectId, old, store);
  console.info(`[trimOldMessages] ${projectId.slice(0, 8)} deleted ${old.length} old messages`);
}

/** Deletes every message of the project, in batches of at most 500. */
export async function deleteAllMessages(projectId: string, store: TrimStore = cloudStore): Promise<void> {
  await deleteMessages(projectId, await store.messages(projectId, false), store);
}
