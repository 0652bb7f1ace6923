// Firestore writes beyond whole-document sets: add, update, delete, batches and the special values.
import {
  addDoc,
  arrayRemove,
  arrayUnion,
  collection,
  deleteDoc,
  deleteField,
  doc,
  runTransaction,
  setDoc,
  updateDoc,
  waitForPendingWrites,
  writeBatch,
} from "firebase/firestore";
import { cloud } from "./cloudApp";
import type { DocData } from "./documents";

/** The most operations one batch may carry. */
export const kMaxBatchOps = 500;

/** Adds a document under a generated id; resolves with its path once the cloud accepted it. */
export async function addDocument(collectionPath: string, data: DocData): Promise<string> {
  const ref = await addDoc(collection(cloud().db, collectionPath), data);
  return ref.path;
}

/**
 * Adds a document and hands back its path at once, before the cloud answers: the caller can refer to
 * it (and this client's listeners already see it) while `written` settles.
 */
export function addDocumentNow(collectionPath: string, data: DocData): { path: string; written: Promise<void> } {
  const ref = doc(collection(cloud().db, collectionPath));
  return { path: ref.path, written: setDoc(ref, data) };
}

/** Updates named fields of an existing document; a dotted name reaches into a map field. */
export async function updateDocument(path: string, fields: DocData): Promise<void> {
  await updateDoc(doc(cloud().db, path), fields);
}

/**
 * Creates the document at `path` unless it exists; resolves true when this call created it. Notes whose
 * id is derived from what they are about are written once this way, however often a start repeats.
 */
export async function createDocumentOnce(path: string, data: DocData): Promise<boolean> {
  const ref = doc(cloud().db, path);
  return runTransaction(cloud().db, async (transaction) => {
    if ((await transaction.get(ref)).exists()) return false;
    transaction.set(ref, data);
    return true;
  });
}

export async function deleteDocument(path: string): Promise<void> {
  await deleteDoc(doc(cloud().db, path));
}

/** Settles once the cloud has acknowledged every write this page made so far (the progress writes too). */
export async function pendingWritesSettled(): Promise<void> {
  await waitForPendingWrites(cloud().db);
}

export type BatchOp = { kind: "delete"; path: string } | { kind: "update"; path: string; fields: DocData };

/** Commits the operations in batches of at most 500, one after another; stops at the first failure. */
export async function commitInBatches(ops: readonly BatchOp[]): Promise<void> {
  for (let start = 0; start < ops.length; start += kMaxBatchOps) {
    const batch = writeBatch(cloud().db);
    for (const op of ops.slice(start, start + kMaxBatchOps)) {
      const ref = doc(cloud().db, op.path);
      if (op.kind === "delete") batch.delete(ref);
      else batch.update(ref, op.fields);
    }
    await batch.commit();
  }
}

export const arrayUnionOf = (...values: unknown[]): unknown => arrayUnion(...values);
export const arrayRemoveOf = (...values: unknown[]): unknown => arrayRemove(...values);
export const fieldDeletion = (): unknown => deleteField();
