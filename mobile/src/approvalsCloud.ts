// A project's permission requests for the phone: followed live, and answered by this phone. The cloud's
// rules take an answer only while a request is pending, so a refused write means another client of the
// account answered first. Uses the app that cloud.ts started.
import { getApp } from "firebase/app";
import { getAuth } from "firebase/auth";
import { collection, doc, getFirestore, onSnapshot, serverTimestamp, updateDoc } from "firebase/firestore";
import { answerFields, type Behavior } from "../../ui/src/logic/approvalRules";
import { readRequest, type PhoneRequest } from "./approvalsModel";

type Unsubscribe = () => void;

const db = () => getFirestore(getApp());

export function watchRequests(projectId: string, onChange: (requests: PhoneRequest[]) => void, onError: (e: Error) => void): Unsubscribe {
  return onSnapshot(
    collection(db(), "projects", projectId, "permissionRequests"),
    (snap) => {
      const list: PhoneRequest[] = [];
      for (const d of snap.docs) {
        const r = readRequest(d.id, d.data({ serverTimestamps: "estimate" }));
        if (r) list.push(r);
      }
      onChange(list.sort((a, b) => a.createdAtMs - b.createdAtMs));
    },
    onError,
  );
}

/** Rejects when the cloud refuses the answer (another client answered first, or it closed). */
export async function answerRequest(projectId: string, requestId: string, behavior: Behavior, allowToolForRun: boolean, deviceName: string): Promise<void> {
  const user = getAuth(getApp()).currentUser;
  if (!user) throw new Error("Not signed in");
  const fields = answerFields({ behavior, allowToolForRun: behavior === "allow" && allowToolForRun, by: { uid: user.uid, deviceName } });
  await updateDoc(doc(db(), "projects", projectId, "permissionRequests", requestId), { ...fields, answeredAt: serverTimestamp() });
}
