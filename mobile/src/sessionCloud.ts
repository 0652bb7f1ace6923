// What every *Cloud.ts module needs of the app cloud.ts started: its Firestore and the signed-in account.
import { getApp } from "firebase/app";
import { getAuth } from "firebase/auth";
import { getFirestore, type Firestore } from "firebase/firestore";

export type Unsubscribe = () => void;

export const db = (): Firestore => getFirestore(getApp());

/** The signed-in account's uid; a write attempted while signed out fails with this error. */
export function signedInUid(): string {
  const u = getAuth(getApp()).currentUser;
  if (!u) throw new Error("Not signed in");
  return u.uid;
}
