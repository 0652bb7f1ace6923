// Starts the one Firebase app of the page, with Authentication, Firestore and Storage, either on the
// deployment's project or on the host's embedded local cloud. Only src/cloud imports firebase/*.
import { initializeApp, type FirebaseApp } from "firebase/app";
import { connectAuthEmulator, initializeAuth, type Auth } from "firebase/auth";
import { connectFirestoreEmulator, initializeFirestore, type Firestore } from "firebase/firestore";
import { connectStorageEmulator, getStorage, type FirebaseStorage } from "firebase/storage";
import type { CloudConfig, FirebaseWebConfig } from "../host/hostCommands";
import { removeCorruptedAuthEntries, type KeyValueStore } from "../logic/authStorage";
import { hostWithPort } from "../logic/cloudOrigin";
import { sessionPersistence } from "./sessionStore";

interface CloudServices {
  app: FirebaseApp;
  auth: Auth;
  db: Firestore;
  storage: FirebaseStorage;
}

let services: CloudServices | null = null;

/** The six SDK settings for a cloud description; the local cloud needs only its project and key. */
export function firebaseSettingsFor(cloud: CloudConfig): FirebaseWebConfig {
  if (cloud.mode === "firebase") return cloud.config;
  return {
    apiKey: cloud.apiKey,
    authDomain: cloud.host,
    projectId: cloud.projectId,
    storageBucket: `${cloud.projectId}.appspot.com`,
    messagingSenderId: "0",
    appId: `1:0:web:${cloud.projectId}`,
  };
}

/**
 * Initialises the app and its three services once per page. Broken sign-in entries are removed before
 * Authentication starts, because the SDK fails to start on them instead of signing the user out.
 */
export function startCloud(cloud: CloudConfig, storage: KeyValueStore): void {
  if (services) return;
  const app = initializeApp(firebaseSettingsFor(cloud));
  removeCorruptedAuthEntries(storage, (key) => console.warn("Removing corrupted auth data:", key));
  const auth = initializeAuth(app, { persistence: sessionPersistence });
  // A vexlo-cloud over TLS (one of the user's own): the emulator connections of Firestore and Storage
  // would downgrade to plain HTTP, so Firestore gets its host with ssl, Storage keeps its production
  // protocol (https) with that host, and Auth an https emulator address.
  const secureHost = cloud.mode === "emulator" && cloud.ssl === true ? hostWithPort(cloud) : null;
  const db = initializeFirestore(app, secureHost ? { host: secureHost, ssl: true } : {});
  const bucket = firebaseSettingsFor(cloud).storageBucket;
  const store = getStorage(app, `gs://${bucket}`);
  if (secureHost) {
    connectAuthEmulator(auth, `https://${secureHost}`, { disableWarnings: true });
    useStorageHost(store, secureHost);
  } else if (cloud.mode === "emulator") {
    const origin = `http://${hostWithPort(cloud)}`;
    connectAuthEmulator(auth, origin, { disableWarnings: true });
    connectFirestoreEmulator(db, cloud.host, cloud.port);
    connectStorageEmulator(store, cloud.host, cloud.port);
  }
  services = { app, auth, db, storage: store };
}

/**
 * Points Storage at `host` without the emulator's switch to plain HTTP: `host` is the property
 * connectStorageEmulator itself sets, present on every Storage instance though not in its type.
 */
function useStorageHost(service: FirebaseStorage, host: string): void {
  (service as FirebaseStorage & { host: string }).host = host;
}

export function cloud(): CloudServices {
  if (!services) throw new Error("cloud not started");
  return services;
}
