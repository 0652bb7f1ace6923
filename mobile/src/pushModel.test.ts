import assert from "node:assert/strict";
import { webcrypto } from "node:crypto";
import { test } from "node:test";
import { deviceNameOf, keyBytes, pickDesktopKey, subscriptionFields, subscriptionId } from "./pushModel";

const key = (fill: string): string => fill.repeat(87).slice(0, 87);

test("the phone subscribes with the key published last, ignoring ones that are not keys", () => {
  const desktops = [
    { id: "old", data: { publicKey: key("A"), updatedAt: 1000 } },
    { id: "new", data: { publicKey: key("B"), updatedAt: { toMillis: () => 5000 } } },
    { id: "newest-but-bad", data: { publicKey: "BAD+KEY", updatedAt: 9000 } },
    { id: "none", data: { updatedAt: 9999 } },
  ];
  assert.equal(pickDesktopKey(desktops)?.id, "new");
  assert.equal(pickDesktopKey(desktops.slice(2)), null);
});

test("the stored subscription holds the browser's keys in base64url and only https endpoints", () => {
  const json = { endpoint: "https://push.example.net/x", keys: { p256dh: "BC+/x==", auth: "q1d/" } };
  assert.deepEqual(subscriptionFields(json, key("A"), "Pixel 7"), {
    endpoint: "https://push.example.net/x",
    keys: { p256dh: "BC-_x", auth: "q1d_" },
    applicationServerKey: key("A"),
    deviceName: "Pixel 7",
  });
  assert.equal(subscriptionFields({ ...json, endpoint: "http://push.example.net/x" }, key("A"), "p"), null);
  assert.equal(subscriptionFields({ endpoint: json.endpoint }, key("A"), "p"), null);
});

test("a key decodes to the bytes PushManager takes, and one endpoint always names the same document", async () => {
  assert.deepEqual([...keyBytes("BP4z9w")], [0x04, 0xfe, 0x33, 0xf7]);
  assert.equal(keyBytes("BP4+9w").length, 0, "a key in the other alphabet is not taken");
  const id = async (endpoint: string): Promise<string> =>
    subscriptionId(await webcrypto.subtle.digest("SHA-256", new TextEncoder().encode(endpoint)));
  const a = await id("https://push.example.net/x");
  assert.match(a, /^[0-9a-f]{32}$/);
  assert.equal(await id("https://push.example.net/x"), a);
  assert.notEqual(await id("https://push.example.net/y"), a);
});

test("the phone's name comes from its user agent", () => {
  assert.equal(deviceNameOf("Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)"), "iPhone");
  assert.equal(deviceNameOf("Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36"), "Pixel 7");
  assert.equal(deviceNameOf("Mozilla/5.0 (X11; Linux x86_64)"), "Browser");
});
