import assert from "node:assert/strict";
import { test } from "node:test";
import { settleDesktopId } from "./desktopId";

interface Case {
  name: string;
  stored: string | null;
  host: "missing" | ((fallback: string) => Promise<unknown>);
  expectFallback: string;
  expectId: string;
  expectStored: string[];
}

const kNew = "11111111-2222-4333-8444-555555555555";

test("the host's file wins over the page's copy, and the page's copy over a fresh id", async () => {
  const cases: Case[] = [
    {
      name: "host has a file: its id is used and copied",
      stored: "local-id",
      host: () => Promise.resolve("file-id"),
      expectFallback: "local-id",
      expectId: "file-id",
      expectStored: ["file-id"],
    },
    {
      name: "nothing stored anywhere: a fresh id is offered and kept",
      stored: null,
      host: (fallback) => Promise.resolve(fallback),
      expectFallback: kNew,
      expectId: kNew,
      expectStored: [kNew],
    },
    {
      name: "host fails, page copy stays without being rewritten",
      stored: "local-id",
      host: () => Promise.reject("write file: Permission denied"),
      expectFallback: "local-id",
      expectId: "local-id",
      expectStored: [],
    },
    {
      name: "host fails, nothing stored: the fresh id is stored locally",
      stored: null,
      host: () => Promise.reject("create dir: Read-only file system"),
      expectFallback: kNew,
      expectId: kNew,
      expectStored: [kNew],
    },
    {
      name: "no host: the page copy is used",
      stored: "local-id",
      host: "missing",
      expectFallback: "",
      expectId: "local-id",
      expectStored: [],
    },
    {
      name: "a blank answer from the host names no desktop: the local id stays",
      stored: "local-id",
      host: () => Promise.resolve("   "),
      expectFallback: "local-id",
      expectId: "local-id",
      expectStored: [],
    },
    {
      name: "a blank page copy counts as none",
      stored: "  ",
      host: (fallback) => Promise.resolve(fallback),
      expectFallback: kNew,
      expectId: kNew,
      expectStored: [kNew],
    },
  ];
  for (const c of cases) {
    const stored: string[] = [];
    let offered = "";
    const host = c.host;
    const id = await settleDesktopId({
      stored: c.stored,
      newId: () => kNew,
      getOrCreate:
        host === "missing"
          ? null
          : (fallback) => {
              offered = fallback;
              return host(fallback);
            },
      store: (value) => stored.push(value),
      warn: () => undefined,
    });
    assert.equal(id, c.expectId, c.name);
    assert.equal(offered, c.expectFallback, c.name);
    assert.deepEqual(stored, c.expectStored, c.name);
  }
});
