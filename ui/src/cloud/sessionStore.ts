// Where Authentication keeps the signed-in session: the web view's IndexedDB store the SDK itself uses,
// falling back to local storage.
//
// The SDK's IndexedDB store also reads the database every 800 ms, to notice a sign-in or sign-out made by
// another tab of the same origin. The desktop never has another tab: one program runs per user, and
// detached conversations are panels of this one page. Those reads were the page's largest idle cost (about
// 1.5 % of a core around the clock, through the engine's storage and IPC threads), so this store keeps
// the SDK's database, record format and migration, and leaves the cross-tab check out.
import { browserLocalPersistence, indexedDBLocalPersistence, type Persistence } from "firebase/auth";

type PersistenceClass = new () => object;

class SinglePageIndexedDbStore extends (indexedDBLocalPersistence as unknown as PersistenceClass) {
  startPolling(): void {
    // Nothing else writes this page's session store.
  }
}

export const sessionPersistence: Persistence[] = [
  SinglePageIndexedDbStore as unknown as Persistence,
  browserLocalPersistence,
];
