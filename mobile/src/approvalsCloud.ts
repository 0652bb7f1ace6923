// A project's permission requests for the phone: followed live, and answered by this phone. The cloud's
// rules take an answer only while a request is pending, so a refused write means another client of the
// account answered first. An answer is signed with this phone's device key: the desktop runs a tool on
// an "allowed" only when a device it paired signed it. Uses the app that cloud.ts started.
import { getApp } from "firebase/app";
import { getAuth } from "firebase/auth";
import { collection, doc, onSnapshot, serverTimestamp, updateDoc } from "firebase/firestore";
import { answerFields, type Answer, type Behavior } from "../../ui/src/logic/approvalRules";
import { answerPayload, type DocumentSignature } from "../../ui/src/logic/deviceSigning";
import { readRequest, type PhoneRequest } from "./approvalsModel";
import { canSign, deviceKey, signPayload } from "./deviceKey";
import { db, type Unsubscribe } from "./sessionCloud";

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
  const answer: Answer = { behavior, allowToolForRun: behavior === "allow" && allowToolForRun, by: { uid: user.uid, deviceName } };
  const signature = await signAnswer(projectId, requestId, answer);
  if (signature) answer.signature = signature;
  const fields = answerFields(answer);
  await updateDoc(doc(db(), "projects", projectId, "permissionRequests", requestId), { ...fields, answeredAt: serverTimestamp() });
}

/** The device signature over an answer, or null when this browser cannot sign (the desktop then decides). */
async function signAnswer(projectId: string, requestId: string, answer: Answer): Promise<DocumentSignature | null> {
  if (!canSign()) return null;
  try {
    const key = await deviceKey();
    const signedAt = Date.now();
    const status = answer.behavior === "allow" ? "allowed" : "denied";
    const payload = answerPayload({ projectId, requestId, status, allowToolForRun: answer.allowToolForRun, signedAt });
    return { deviceId: key.keyId, signedAt, signature: await signPayload(key.privateKey, payload) };
  } catch (e) {
    console.warn("[approvals] signing failed:", e);
    return null;
  }
}
