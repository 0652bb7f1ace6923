import assert from "node:assert/strict";
import { test } from "node:test";
import type { CloudDoc } from "../cloud/queries";
import { trimOldMessages, deleteAllMessages, type TrimStore } from "./trimming";

function conversation(count: number, filesAt: Record<number, string>): CloudDoc[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `m${i}`,
    path: `projects/p1/messages/m${i}`,
    data: filesAt[i] ? { role: "assistant", text: "here", sendfileData: { storagePath: filesAt[i] } } : { role: "user", text: `${i}` },
  }));
}

function fakeStore(docs: CloudDoc[], failObject?: string) {
  const deletedDocs: string[] = [];
  const deletedObjects: string[] = [];
  const store: TrimStore = {
    messages: () => Promise.resolve(docs),
    deleteDocuments: (paths) => {
      deletedDocs.push(...paths);
      return Promise.resolve();
    },
    deleteObject: (path) => (path === failObject ? Promise.reject(new Error("offline")) : (deletedObjects.push(path), Promise.resolve())),
    uid: () => "u1",
  };
  return { store, deletedDocs, deletedObjects };
}

test("trimming deletes the sent files of the answers it trims, and only those", async () => {
  const trimmed = "sendfiles/u1/p1/1700000000000_old.pdf";
  const kept = "sendfiles/u1/p1/1700000000001_new.pdf";
  const world = fakeStore(conversation(53, { 1: trimmed, 40: kept, 2: "sendfiles/u2/p1/1700000000000_theirs.pdf" }));
  const info = console.info;
  console.info = () => undefined;
  try {
    await trimOldMessages("p1", world.store);
  } finally {
    console.info = info;
  }
  assert.deepEqual(world.deletedDocs, ["projects/p1/messages/m0", "projects/p1/messages/m1", "projects/p1/messages/m2"]);
  assert.deepEqual(world.deletedObjects, [trimmed], "another user's path named by a message is never touched");
});

test("a conversation of 50 is left alone; clearing takes every named file, and one that fails does not stop the rest", async () => {
  const small = fakeStore(conversation(50, { 0: "sendfiles/u1/p1/1_a.txt" }));
  await trimOldMessages("p1", small.store);
  assert.deepEqual(small.deletedDocs, []);
  assert.deepEqual(small.deletedObjects, []);

  const files = { 3: "sendfiles/u1/p1/1_a.txt", 7: "sendfiles/u1/p1/2_b.txt" };
  const cleared = fakeStore(conversation(10, files), files[3]);
  const warn = console.warn;
  console.warn = () => undefined;
  try {
    await deleteAllMessages("p1", cleared.store);
  } finally {
    console.warn = warn;
  }
  assert.equal(cleared.deletedDocs.length, 10);
  assert.deepEqual(cleared.deletedObjects, [files[7]]);
});
