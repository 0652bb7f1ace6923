import assert from "node:assert/strict";
import { test } from "node:test";
import { readApiKey, storeApiKeySafely, type ApiKeyDeps } from "./apiKey";

function world(opts: { bridge?: boolean; local?: string | null; hostKey?: string | null; failStore?: boolean; failGet?: boolean }) {
  const state = { local: opts.local ?? null, hostKey: opts.hostKey ?? null, inKeyFile: false, warnings: [] as string[] };
  const deps: ApiKeyDeps = {
    hasBridge: opts.bridge ?? true,
    local: { get: () => state.local, remove: () => (state.local = null) },
    getApiKey: () => (opts.failGet ? Promise.reject("keychain locked") : Promise.resolve(state.hostKey)),
    storeApiKey: (key, keyFile) => {
      if (opts.failStore && !keyFile) return Promise.reject("write api key: Secret Service: Timeout was reached");
      state.hostKey = key;
      state.inKeyFile = keyFile ?? false;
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

test("storing the key keeps no copy in the page; a refused keyring leaves the key file as the way on", async () => {
  const ok = world({ local: "sk-ant-old" });
  assert.deepEqual(await storeApiKeySafely("sk-ant-new", ok.deps), { stored: true });
  assert.equal(ok.state.hostKey, "sk-ant-new");
  assert.equal(ok.state.inKeyFile, false);
  assert.equal(ok.state.local, null);

  const refused = world({ failStore: true });
  assert.deepEqual(await storeApiKeySafely("sk-ant-new", refused.deps), {
    stored: false,
    noHost: false,
    reason: "write api key: Secret Service: Timeout was reached",
  });
  assert.deepEqual(refused.state.warnings, ["[apiKey] Failed to store in app data"]);
  assert.deepEqual(await storeApiKeySafely("sk-ant-new", refused.deps, { keyFile: true }), { stored: true });
  assert.equal(refused.state.hostKey, "sk-ant-new");
  assert.equal(refused.state.inKeyFile, true);

  const noHost = world({ bridge: false });
  const outcome = await storeApiKeySafely("sk-ant-new", noHost.deps);
  assert.equal(outcome.stored === false && outcome.noHost, true);
});
