// The phone's desktop and pairing documents: the user's desktops, the usage and update requests it
// addresses to one of them, and its pairing request. Uses the app that cloud.ts started.
import {
  addDoc,
  collection,
  doc,
    onSnapshot,
  serverTimestamp,
  setDoc,
  updateDoc,
} from "firebase/firestore";
import {
  readDesktop,
  readUpdateStatus,
  readUsage,
  type Desktop,
  type UpdateStatus,
  type UsageAnswer,
} from "./desktopsModel";
import { db, type Unsubscribe, signedInUid } from "./sessionCloud";

export function watchDesktops(onChange: (desktops: Desktop[]) => void, onError: (e: Error) => void): Unsubscribe {
  return onSnapshot(
    collection(db(), "users", signedInUid(), "desktops"),
    (snap) => onChange(snap.docs.map((d) => readDesktop(d.id, d.data({ serverTimestamps: "estimate" })))),
    onError,
  );
}

export function watchDesktop(id: string, onChange: (desktop: Desktop | null) => void, onError: (e: Error) => void): Unsubscribe {
  return onSnapshot(
    doc(db(), "users", signedInUid(), "desktops", id),
    (snap) => onChange(snap.exists() ? readDesktop(snap.id, snap.data({ serverTimestamps: "estimate" })) : null),
    onError,
  );
}

/** Asks one desktop for the Claude usage; its answer arrives in `usageData`. */
export async function requestUsage(desktopId: string): Promise<void> {
  await setDoc(doc(db(), "users", signedInUid(), "settings", "usageRequest"), {
    requested: true,
    desktopId,
    requestedAt: serverTimestamp(),
  });
}

export function watchUsage(onChange: (usage: UsageAnswer | null) => void, onError: (e: Error) => void): Unsubscribe {
  return onSnapshot(
    doc(db(), "users", signedInUid(), "settings", "usageData"),
    (snap) => onChange(readUsage(snap.exists() ? snap.data() : null)),
    onError,
  );
}

export async function requestUpdate(desktopId: string): Promise<void> {
  await setDoc(doc(db(), "users", signedInUid(), "desktops", desktopId, "state", "updateRequest"), {
    requested: true,
    requestedAt: serverTimestamp(),
  });
}

export function watchUpdateStatus(
  desktopId: string,
  onChange: (status: UpdateStatus | null) => void,
  onError: (e: Error) => void,
): Unsubscribe {
  return onSnapshot(
    doc(db(), "users", signedInUid(), "desktops", desktopId, "state", "updateStatus"),
    (snap) => onChange(readUpdateStatus(snap.exists() ? snap.data() : null)),
    onError,
  );
}

/** Writes a pairing request addressed to one desktop, with this phone's public key; resolves with the request's id. */
export async function startPairing(desktopId: string, deviceName: string, os: string, publicKey: string): Promise<string> {
  const ref = await addDoc(collection(db(), "users", signedInUid(), "pairingRequests"), {
    status: "pending",
    deviceName,
    os,
    desktopId,
    publicKey,
  });
  return ref.id;
}

/** After too many wrong codes: asks the desktop for a new code on the same request. */
export async function restartPairing(requestId: string): Promise<void> {
  await updateDoc(doc(db(), "users", signedInUid(), "pairingRequests", requestId), { status: "pending", enteredCode: null });
}

/** The key goes with the code again: a desktop pairs only the key its code was made for. */
export async function enterPairingCode(requestId: string, code: string, publicKey: string): Promise<void> {
  await updateDoc(doc(db(), "users", signedInUid(), "pairingRequests", requestId), { enteredCode: code, status: "submitted", publicKey });
}

export function watchPairing(
  requestId: string,
  onChange: (data: Record<string, unknown> | null) => void,
  onError: (e: Error) => void,
): Unsubscribe {
  return onSnapshot(
    doc(db(), "users", signedInUid(), "pairingRequests", requestId),
    (snap) => onChange(snap.exists() ? snap.data({ serverTimestamps: "estimate" }) : null),
    onError,
  );
}
