// Firestore access by document path. Paths are slash-separated ("users/u1/settings/desktop"); callers
// build them from ids, never from text typed by a user.
import { doc, getDoc, onSnapshot, serverTimestamp, setDoc } from "firebase/firestore";
import { cloud } from "./cloudApp";

export type DocData = Record<string, unknown>;

export async function readDoc(path: string): Promise<DocData | null> {
  const snap = await getDoc(doc(cloud().db, path));
  return snap.exists() ? snap.data() : null;
}

export async function writeDoc(path: string, data: DocData, options: { merge: boolean }): Promise<void> {
  await setDoc(doc(cloud().db, path), data, { merge: options.merge });
}

/** Follows one document; `onData` gets null while it does not exist. An error ends the listener. */
export function watchDoc(path: string, onData: (data: DocData | null) => void, onError: (err: Error) => void): () => void {
  return onSnapshot(doc(cloud().db, path), (snap) => onData(snap.exists() ? snap.data() : null), onError);
}

export function serverTime(): unknown {
  return serverTimestamp();
}
