import assert from "node:assert/strict";
import { test } from "node:test";
import { readApiKey, storeApiKeySafely, type ApiKeyDeps } from "./apiKey";

function world(opts: { bridge?: boolean; local?: string | null; hostKey?: string | null; failStore?: boolean; failGet?: boolean }) {
  const state = { local: opts.local ?? null, hostKey: opts.hostKey ?? null, warnings: [] as string[] };
  const deps: ApiKeyDeps = {
    hasBridge: opts.bridge ?? true,
    local: { get: () => state.local, remove: () => (state.local = null) },
    getApiKey: () => (opts.failGet ? Promise.reject("keychain locked") : Promise.resolve(state.hostKey)),
    storeApiKey: (key) => {
      if (opts.failStore) return Promise.reject("keychain locked");
      state.hostKey = key;
      return Promise.resolve(null);
    },
    warn: (message) => state.warnings.push(message),
  };
  return { state, deps };
}

test("reading the key: an old local copy moves into the host store", async () => {
  const { state, deps } = world({ local: "sk-ant-old" });
  assert.equal(await readApiKey(deps), "sk-ant-old");
  assert.equal(state.hostKey, "sk-ant-old");
  assert.equal(state.local, null);
});

test("reading the key: host value, none, failures and no host", async () => {
  const cases: [string, Parameters<typeof world>[0], string | null][] = [
    ["host holds a key", { hostKey: "sk-ant-host" }, "sk-ant-host"],
    ["host holds none", {}, null],
    ["host answers empty text", { hostKey: "" }, null],
    ["host fails: nothing local", { failGet: true }, null],
    ["move fails: the local copy is still returned", { local: "sk-ant-old", failStore: true }, "sk-ant-old"],
    ["no host: the local copy", { bridge: false, local: "sk-ant-old" }, "sk-ant-old"],
  ];
  for (const [name, opts, expected] of cases) {
    const { deps } = world(opts);
    assert.equal(await readApiKey(deps), expected, name);
  }
});

test("storing the key keeps no copy in the page, and fails without the host", async () => {
  const ok = world({ local: "sk-ant-old" });
  assert.equal(await storeApiKeySafely("sk-ant-new", ok.deps), true);
  assert.equal(ok.state.hostKey, "sk-ant-new");
  assert.equal(ok.state.local, null);

  const failing = world({ failStore: true });
  assert.equal(await storeApiKeySafely("sk-ant-new", failing.deps), false);
  assert.deepEqual(failing.state.warnings, ["[apiKey] Failed to store in app data"]);

  const noHost = world({ bridge: false });
  assert.equal(await storeApiKeySafely("sk-ant-new", noHost.deps), false);
});
