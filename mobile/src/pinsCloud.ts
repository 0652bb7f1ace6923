// The phone's pin documents: one project's pins, followed live from its folder's shared collection and
// its own older one (merged the way the desktop merges them), and the user's Keep / Discard / Delete.
// Uses the app that cloud.ts started.
import { collection, doc, onSnapshot, orderBy, query, writeBatch } from "firebase/firestore";
import { folderKey } from "../../ui/src/logic/folderKey";
import { choiceWrites, mergePins, objectsFreedBy, pinFromDocument, type Pin, type PinChoice } from "../../ui/src/logic/pinList";
import { deleteStoredObject } from "./cloud";
import { db, type Unsubscribe, signedInUid } from "./sessionCloud";

/** Where the desktop keeps the project's pins: the folder's collection, and the project's own. */
export interface PinPlaces {
  projectId: string;
  /** The project's folder; empty when it has none (then only its own collection holds pins). */
  folder: string;
}

function collectionPath(places: PinPlaces, source: Pin["_source"]): string[] {
  return source === "shared" && places.folder
    ? ["users", signedInUid(), "folderPins", folderKey(places.folder), "pins"]
    : ["projects", places.projectId, "pins"];
}

export function watchPins(places: PinPlaces, onChange: (pins: Pin[]) => void, onError: (e: Error) => void): Unsubscribe {
  let shared: Pin[] = [];
  let legacy: Pin[] = [];
  const follow = (source: Pin["_source"], keep: (pins: Pin[]) => void): Unsubscribe => {
    const [first = "", ...rest] = collectionPath(places, source);
    return onSnapshot(
      query(collection(db(), first, ...rest), orderBy("createdAt", "asc")),
      (snap) => {
        keep(snap.docs.map((d) => pinFromDocument(d.id, d.data({ serverTimestamps: "estimate" }), source)));
        onChange(mergePins(shared, legacy));
      },
      onError,
    );
  };
  const stops = [follow("legacy", (p) => (legacy = p))];
  if (places.folder) stops.push(follow("shared", (p) => (shared = p)));
  return () => stops.forEach((stop) => stop());
}

/** Writes the user's choice on a waiting pin, all of it or nothing. */
export async function choosePin(places: PinPlaces, pin: Pin, choice: PinChoice, list: readonly Pin[]): Promise<void> {
  const batch = writeBatch(db());
  const writes = choiceWrites(pin, choice, list);
  for (const w of writes) {
    const [first = "", ...rest] = [...collectionPath(places, w.pin._source), w.pin.id];
    const ref = doc(db(), first, ...rest);
    if (w.op === "delete") batch.delete(ref);
    else batch.update(ref, w.fields);
  }
  await batch.commit();
  // The builds no pin serves any more; one left behind costs space, not safety.
  for (const path of objectsFreedBy(writes, `builds/${signedInUid()}/`)) await deleteStoredObject(path).catch(() => undefined);
}
