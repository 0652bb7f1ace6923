import assert from "node:assert/strict";
import { test } from "node:test";
import { removeCorruptedAuthEntries, type KeyValueStore } from "./authStorage";

class MapStore implements KeyValueStore {
  constructor(readonly entries: Map<string, string>) {}
  get length(): number {
    return this.entries.size;
  }
  key(index: number): string | null {
    return [...this.entries.keys()][index] ?? null;
  }
  getItem(key: string): string | null {
    return this.entries.get(key) ?? null;
  }
  removeItem(key: string): void {
    this.entries.delete(key);
  }
}

test("only auth entries whose non-empty value is not JSON are removed, each with a warning", () => {
  const store = new MapStore(
    new Map([
      ["firebase:authUser:KEY:[DEFAULT]", '{"uid":"u1"}'],
      ["firebase:authUser:KEY:[OTHER]", '{"uid":"u1"'],
      ["firebase:authEvent:KEY", "not json"],
      ["firebase:auth:empty", ""],
      ["firebase:persistence", "broken{"],
      ["vexlo_email", "{broken"],
    ]),
  );
  const warned: string[] = [];
  const removed = removeCorruptedAuthEntries(store, (key) => warned.push(key));
  assert.deepEqual(removed, ["firebase:authUser:KEY:[OTHER]", "firebase:authEvent:KEY"]);
  assert.deepEqual(warned, removed);
  assert.deepEqual([...store.entries.keys()], [
    "firebase:authUser:KEY:[DEFAULT]",
    "firebase:auth:empty",
    "firebase:persistence",
    "vexlo_email",
  ]);
});

test("several corrupted entries next to each other are all found although removal shifts the indexes", () => {
  const store = new MapStore(new Map([["firebase:auth1", "x"], ["firebase:auth2", "y"], ["firebase:auth3", "z"]]));
  removeCorruptedAuthEntries(store, () => undefined);
  assert.equal(store.length, 0);
});
