// Test page: the unmodified Firebase web SDK, exposed to the suite on window.
import { initializeApp } from 'firebase/app';
import * as auth from 'firebase/auth';
import * as firestore from 'firebase/firestore';
import * as storage from 'firebase/storage';

window.F = { ...auth, ...firestore, ...storage };

// Connects this page to the local cloud; longPolling forces the long-polling back channel.
window.setup = (port, { longPolling = false } = {}) => {
  const app = initializeApp({
    apiKey: 'fake-api-key',
    authDomain: '127.0.0.1',
    projectId: 'vexlo-local',
    storageBucket: 'vexlo-local.appspot.com',
    appId: '1:1:web:1',
  });
  const a = auth.getAuth(app);
  auth.connectAuthEmulator(a, `http://127.0.0.1:${port}`, { disableWarnings: true });
  const db = longPolling
    ? firestore.initializeFirestore(app, { experimentalForceLongPolling: true })
    : firestore.getFirestore(app);
  firestore.connectFirestoreEmulator(db, '127.0.0.1', port);
  const st = storage.getStorage(app);
  storage.connectStorageEmulator(st, '127.0.0.1', port);
  Object.assign(window, { auth: a, db, st });
  window.events = {};
  window.errors = {};
  return true;
};

// Records every snapshot of a listener as plain data the suite can inspect.
window.record = (name, target) => {
  window.events[name] = [];
  const unsubscribe = firestore.onSnapshot(
    target,
    { includeMetadataChanges: false },
    (snap) => {
      const entry = { pending: snap.metadata.hasPendingWrites, fromCache: snap.metadata.fromCache };
      if ('docChanges' in snap) {
        entry.changes = snap.docChanges().map((c) => ({ type: c.type, id: c.doc.id, data: c.doc.data() }));
        entry.ids = snap.docs.map((d) => d.id);
      } else {
        entry.exists = snap.exists();
        entry.data = snap.data() ?? null;
      }
      window.events[name].push(JSON.parse(JSON.stringify(entry, (k, v) =>
          v && v.type === 'firestore/timestamp/1.0' ? v.seconds * 1000 + v.nanoseconds / 1e6 : v)));
    },
    (err) => {
      window.errors[name] = err.code;
    },
  );
  window.unsubscribers = window.unsubscribers || {};
  window.unsubscribers[name] = unsubscribe;
  return true;
};
