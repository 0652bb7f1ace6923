// Firestore collections: one-off queries and query listeners with their change lists. Queries are
// described as plain data, so callers never touch SDK types.
import {
  collection,
  getDocs,
  limit,
  onSnapshot,
  orderBy,
  query,
  where,
  type DocumentData,
  type QueryConstraint,
  type QuerySnapshot,
} from "firebase/firestore";
import { cloud } from "./cloudApp";
import type { DocData } from "./documents";

export interface Filter {
  field: string;
  op: "==" | "<=" | "array-contains";
  value: unknown;
}

export interface QuerySpec {
  where?: Filter[];
  orderBy?: { field: string; direction: "asc" | "desc" };
  limit?: number;
}

export interface CloudDoc {
  id: string;
  /** Slash-separated path of the document, usable with the document functions. */
  path: string;
  data: DocData;
}

export type ChangeType = "added" | "modified" | "removed";

export interface DocChange {
  type: ChangeType;
  doc: CloudDoc;
}

export interface QueryView {
  /** The whole result, in query order. */
  docs: CloudDoc[];
  /** What changed since the previous callback; on the first callback every document is "added". */
  changes: DocChange[];
}

function buildQuery(collectionPath: string, spec: QuerySpec) {
  const constraints: QueryConstraint[] = [];
  for (const f of spec.where ?? []) constraints.push(where(f.field, f.op, f.value));
  if (spec.orderBy) constraints.push(orderBy(spec.orderBy.field, spec.orderBy.direction));
  if (spec.limit !== undefined) constraints.push(limit(spec.limit));
  return query(collection(cloud().db, collectionPath), ...constraints);
}

function toView(snap: QuerySnapshot<DocumentData>): QueryView {
  return {
    docs: snap.docs.map((d) => ({ id: d.id, path: d.ref.path, data: d.data() })),
    changes: snap.docChanges().map((c) => ({
      type: c.type,
      doc: { id: c.doc.id, path: c.doc.ref.path, data: c.doc.data() },
    })),
  };
}

export async function runQuery(collectionPath: string, spec: QuerySpec = {}): Promise<CloudDoc[]> {
  const snap = await getDocs(buildQuery(collectionPath, spec));
  return toView(snap).docs;
}

/**
 * Follows a query. `onView` runs for the first result and every change after it; an error ends the
 * listener and reaches `onError` once. The returned function stops it.
 */
export function watchQuery(
  collectionPath: string,
  spec: QuerySpec,
  onView: (view: QueryView) => void,
  onError: (err: Error) => void,
): () => void {
  return onSnapshot(buildQuery(collectionPath, spec), (snap) => onView(toView(snap)), onError);
}
