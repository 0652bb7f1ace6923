// The phone's only door to Firebase: sign-in, the user's projects, one project's conversation, and the
// writes a phone makes (a message, an attachment in Storage, a stop request). Screens see plain records.
import { initializeApp } from "firebase/app";
import {
  browserLocalPersistence,
  connectAuthEmulator,
  indexedDBLocalPersistence,
  initializeAuth,
  onAuthStateChanged,
  signInWithEmailAndPassword,
  signOut,
  type Auth,
} from "firebase/auth";
import {
  collection,
  connectFirestoreEmulator,
  doc,
  initializeFirestore,
  limit,
  onSnapshot,
  orderBy,
  query,
  serverTimestamp,
  setDoc,
  updateDoc,
  where,
  type Firestore,
  type Query,
} from "firebase/firestore";
import { connectStorageEmulator, deleteObject, getStorage, ref, uploadBytes, type FirebaseStorage } from "firebase/storage";
import { signMessage } from "./deviceKey";
import { isImageFileName, safeFileName } from "../../ui/src/logic/fileNames";
import { translate } from "./i18n";
import { readMessage, readProject, signInErrorKey, type Message, type Project } from "./model";

export interface HostedSettings {
  apiKey: string;
  authDomain: string;
  projectId: string;
  storageBucket: string;
  messagingSenderId: string;
  appId: string;
  /** Served by vexlo's local cloud: this origin is the emulator for all three services. */
  localCloud?: boolean;
}

export interface PhoneUser {
  uid: string;
  email: string;
}

export type Unsubscribe = () => void;

let auth: Auth;
let db: Firestore;
let storage: FirebaseStorage;

/** Reads the settings the way a hosted page does: the hosting service's reserved address. */
export async function loadHostedSettings(): Promise<HostedSettings> {
  const res = await fetch("/__/firebase/init.json", { cache: "no-cache" });
  if (!res.ok) throw new Error(`Could not read the cloud settings (HTTP ${res.status})`);
  return (await res.json()) as HostedSettings;
}

export function startCloud(settings: HostedSettings): void {
  const app = initializeApp(settings);
  auth = initializeAuth(app, { persistence: [indexedDBLocalPersistence, browserLocalPersistence] });
  const secure = settings.localCloud === true && location.protocol === "https:";
  // Over the network the cloud speaks TLS. The emulator connections of Firestore and Storage would
  // downgrade to plain HTTP, so Firestore gets this origin as its host with ssl, and Storage keeps
  // its production protocol (https) with this origin as its host.
  db = initializeFirestore(app, secure ? { host: location.host, ssl: true } : {});
  storage = getStorage(app, `gs://${settings.storageBucket}`);
  if (secure) {
    connectAuthEmulator(auth, location.origin, { disableWarnings: true });
    useStorageHost(storage, location.host);
  } else if (settings.localCloud) {
    const port = Number(location.port || 80);
    connectAuthEmulator(auth, location.origin, { disableWarnings: true });
    connectFirestoreEmulator(db, location.hostname, port);
    connectStorageEmulator(storage, location.hostname, port);
  }
}

/**
 * Points Storage at `host` without the emulator's switch to plain HTTP: `host` is the property
 * connectStorageEmulator itself sets, present on every Storage instance though not in its type.
 */
function useStorageHost(service: FirebaseStorage, host: string): void {
  (service as FirebaseStorage & { host: string }).host = host;
}

export function onUser(handler: (user: PhoneUser | null) => void): Unsubscribe {
  return onAuthStateChanged(auth, (u) => handler(u ? { uid: u.uid, email: u.email ?? "" } : null));
}

export async function signIn(email: string, password: string): Promise<void> {
  try {
    await signInWithEmailAndPassword(auth, email, password);
  } catch (e: unknown) {
    const code = typeof e === "object" && e !== null && "code" in e ? String(e.code) : "";
    const key = signInErrorKey(code);
    throw new Error(key ? translate(key) : e instanceof Error ? e.message : String(e), { cause: e });
  }
}

export async function signOutPhone(): Promise<void> {
  await signOut(auth);
}

function uid(): string {
  const u = auth.currentUser;
  if (!u) throw new Error("Not signed in");
  return u.uid;
}

/**
 * Called once when every query of a listener has been answered by the cloud itself, not only from
 * what this client kept: a list re-read on request is then known to be current.
 */
export type OnFresh = () => void;

/** Tells `fresh` once all `count` queries had a snapshot from the cloud. */
function freshAfter(count: number, fresh: OnFresh | undefined): (index: number, snap: { metadata: { fromCache: boolean } }) => void {
  const answered = new Set<number>();
  let told = false;
  return (index, snap) => {
    if (told || snap.metadata.fromCache) return;
    answered.add(index);
    if (answered.size < count) return;
    told = true;
    fresh?.();
  };
}

/** The user's projects and the teams the user is a member of, newest first. */
export function watchProjects(onChange: (projects: Project[]) => void, onError: (e: Error) => void, fresh?: OnFresh): Unsubscribe {
  const me = uid();
  let own = new Map<string, Project>();
  let teams = new Map<string, Project>();
  const emit = (): void => onChange([...new Map([...teams, ...own]).values()].sort((a, b) => b.createdAtMs - a.createdAtMs));
  const answered = freshAfter(2, fresh);
  const follow = (index: number, q: Query, keep: (found: Map<string, Project>) => void): Unsubscribe => {
    let first = true;
    // Metadata changes too, to learn when the cloud itself has answered; they redraw nothing.
    return onSnapshot(
      q,
      { includeMetadataChanges: true },
      (snap) => {
        if (first || snap.docChanges().length > 0) {
          first = false;
          keep(new Map(snap.docs.map((d) => [d.id, readProject(d.id, d.data())])));
          emit();
        }
        answered(index, snap);
      },
      onError,
    );
  };
  const stops = [
    follow(0, query(collection(db, "projects"), where("userId", "==", me)), (found) => (own = found)),
    follow(1, query(collection(db, "projects"), where("teamMode", "==", true), where("members", "array-contains", me)), (found) => (teams = found)),
  ];
  return () => stops.forEach((stop) => stop());
}

export function watchProject(
  projectId: string,
  onChange: (project: Project | null) => void,
  onError: (e: Error) => void,
): Unsubscribe {
  return onSnapshot(
    doc(db, "projects", projectId),
    (snap) => onChange(snap.exists() ? readProject(snap.id, snap.data()) : null),
    onError,
  );
}

/** The newest 50 messages, as the desktop keeps them. */
export function watchMessages(
  projectId: string,
  onChange: (messages: Message[]) => void,
  onError: (e: Error) => void,
  fresh?: OnFresh,
): Unsubscribe {
  const q = query(collection(db, "projects", projectId, "messages"), orderBy("time", "desc"), limit(50));
  const answered = freshAfter(1, fresh);
  // Metadata changes too: a prompt's "sending" ends when the cloud takes the write.
  return onSnapshot(
    q,
    { includeMetadataChanges: true },
    (snap) => {
      const list: Message[] = [];
      for (const d of snap.docs) {
        const m = readMessage(d.id, d.data({ serverTimestamps: "estimate" }), d.metadata.hasPendingWrites);
        if (m) list.push(m);
      }
      onChange(list);
      answered(0, snap);
    },
    onError,
  );
}

/**
 * Writes a message under an id chosen here, signed with this phone's device key over that id, the
 * project, the text and the attachment's path; a phone that cannot sign writes it unsigned.
 */
async function writeMessage(projectId: string, fields: Record<string, unknown> & { text: string }, storagePath: string): Promise<void> {
  const ref = doc(collection(db, "projects", projectId, "messages"));
  const signature = await signMessage({ projectId, messageId: ref.id, text: fields.text, attachmentPath: storagePath });
  await setDoc(ref, { ...fields, ...(signature ?? {}), time: serverTimestamp() });
}

export async function sendText(projectId: string, text: string): Promise<void> {
  await writeMessage(projectId, { role: "user", type: "text", text }, "");
}

/** Uploads the file first; the message names it by `storagePath`, and the desktop deletes the object. */
export async function sendFile(projectId: string, file: File, text: string): Promise<void> {
  const storagePath = `attachments/${uid()}/${projectId}/${Date.now()}_${safeFileName(file.name) || "file"}`;
  await uploadBytes(ref(storage, storagePath), file, { contentType: file.type || "application/octet-stream" });
  await writeMessage(
    projectId,
    { role: "user", type: isImageFileName(file.name) ? "image" : "file", text, imageName: file.name, storagePath },
    storagePath,
  );
}

export async function requestStop(projectId: string): Promise<void> {
  await updateDoc(doc(db, "projects", projectId), { stopRequested: true });
}

/** Deletes a stored object of the user's; one already gone counts as deleted. */
export async function deleteStoredObject(path: string): Promise<void> {
  try {
    await deleteObject(ref(storage, path));
  } catch (err) {
    if ((err as { code?: unknown } | null)?.code !== "storage/object-not-found") throw err;
  }
}
