// The phone's push subscription in the cloud (users/{uid}/pushSubscriptions/{id}), and the desktops'
// published keys it subscribes with (users/{uid}/pushKeys/{desktopId}). Uses the app that cloud.ts started.
import { collection, deleteDoc, doc, getDocs, serverTimestamp, setDoc } from "firebase/firestore";
import type { SubscriptionFields } from "./pushModel";
import { db, signedInUid } from "./sessionCloud";

export async function readDesktopKeys(): Promise<{ id: string; data: Record<string, unknown> }[]> {
  const snap = await getDocs(collection(db(), "users", signedInUid(), "pushKeys"));
  return snap.docs.map((d) => ({ id: d.id, data: d.data() }));
}

export async function saveSubscription(id: string, fields: SubscriptionFields): Promise<void> {
  await setDoc(doc(db(), "users", signedInUid(), "pushSubscriptions", id), { ...fields, createdAt: serverTimestamp() });
}

export async function deleteSubscription(id: string): Promise<void> {
  await deleteDoc(doc(db(), "users", signedInUid(), "pushSubscriptions", id));
}
