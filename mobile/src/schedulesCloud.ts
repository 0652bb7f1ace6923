// The phone's scheduled prompts and alerts: written signed with this phone's device key (a desktop acts
// on one only when a device it paired signed it), read back with the desktop's answers. Uses the app
// that cloud.ts started.
import {
  collection,
  deleteDoc,
  doc,
    limit,
  onSnapshot,
  orderBy,
  query,
  serverTimestamp,
  setDoc,
  Timestamp,
  where,
} from "firebase/firestore";
import { alertPayload, schedulePayload, type DocumentSignature } from "../../ui/src/logic/deviceSigning";
import { canSign, deviceKey, signPayload } from "./deviceKey";
import { readAlert, readAlertMessage, readSchedule, type Alert, type AlertMessage, type Schedule } from "./schedulesModel";
import { db, type Unsubscribe, signedInUid } from "./sessionCloud";

/** Unlike a message, a schedule or an alert without a signature is never acted on: refuse to write one. */
async function sign(payloadAt: (signedAt: number) => string): Promise<DocumentSignature> {
  if (!canSign()) throw new Error("This browser cannot sign: open the phone client over HTTPS.");
  const key = await deviceKey();
  const signedAt = Date.now();
  return { deviceId: key.keyId, signedAt, signature: await signPayload(key.privateKey, payloadAt(signedAt)) };
}

export interface OwnProject {
  id: string;
  name: string;
}

/** The projects this user owns: only their owner's desktop runs their schedules. */
export function watchOwnProjects(onChange: (projects: OwnProject[]) => void, onError: (e: Error) => void): Unsubscribe {
  return onSnapshot(
    query(collection(db(), "projects"), where("userId", "==", signedInUid())),
    (snap) =>
      onChange(
        snap.docs
          .map((d) => ({ id: d.id, name: typeof d.get("name") === "string" ? String(d.get("name")) : d.id }))
          .sort((a, b) => a.name.localeCompare(b.name)),
      ),
    onError,
  );
}

export async function addSchedule(projectId: string, message: string, scheduledAtMs: number): Promise<void> {
  const ref = doc(collection(db(), "projects", projectId, "schedules"));
  const scheduledAt = Timestamp.fromMillis(scheduledAtMs);
  const signature = await sign((signedAt) =>
    schedulePayload({ projectId, scheduleId: ref.id, message, scheduledAt: scheduledAt.toMillis(), permissionMode: "", signedAt }),
  );
  await setDoc(ref, { message, scheduledAt, status: "pending", createdAt: serverTimestamp(), ...signature });
}

export function watchSchedules(projectId: string, onChange: (schedules: Schedule[]) => void, onError: (e: Error) => void): Unsubscribe {
  return onSnapshot(
    query(collection(db(), "projects", projectId, "schedules"), orderBy("scheduledAt", "desc"), limit(20)),
    (snap) => onChange(snap.docs.map((d) => readSchedule(d.id, d.data()))),
    onError,
  );
}

/** `fields` as alertFields made them; the model is left to the desktop's default. */
export async function addAlert(fields: Record<string, unknown> & { desktopId: string; message: string }): Promise<void> {
  const ref = doc(collection(db(), "users", signedInUid(), "alerts"));
  const signature = await sign((signedAt) => alertPayload({ alertId: ref.id, desktopId: fields.desktopId, message: fields.message, model: "", signedAt }));
  await setDoc(ref, { ...fields, createdAt: serverTimestamp(), ...signature });
}

export async function deleteAlert(alertId: string): Promise<void> {
  await deleteDoc(doc(db(), "users", signedInUid(), "alerts", alertId));
}

export function watchAlerts(onChange: (alerts: Alert[]) => void, onError: (e: Error) => void): Unsubscribe {
  return onSnapshot(
    collection(db(), "users", signedInUid(), "alerts"),
    (snap) => onChange(snap.docs.map((d) => readAlert(d.id, d.data())).sort((a, b) => a.time.localeCompare(b.time))),
    onError,
  );
}

/** The newest questions and answers first. */
export function watchAlertMessages(onChange: (messages: AlertMessage[]) => void, onError: (e: Error) => void): Unsubscribe {
  return onSnapshot(
    query(collection(db(), "users", signedInUid(), "alertMessages"), orderBy("time", "desc"), limit(30)),
    (snap) => {
      const list: AlertMessage[] = [];
      for (const d of snap.docs) {
        const m = readAlertMessage(d.id, d.data({ serverTimestamps: "estimate" }));
        if (m) list.push(m);
      }
      onChange(list);
    },
    onError,
  );
}
