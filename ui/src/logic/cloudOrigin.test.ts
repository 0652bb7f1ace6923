import assert from "node:assert/strict";
import { test } from "node:test";
import { cloudOrigin, hostWithPort, phoneClientAddress } from "./cloudOrigin";

test("a cloud's address keeps its scheme and brackets an IPv6 host", () => {
  const cases: [Parameters<typeof cloudOrigin>[0], string | null][] = [
    [{ host: "127.0.0.1", port: 41234 }, "http://127.0.0.1:41234"],
    [{ host: "127.0.0.1", port: 41234, ssl: false }, "http://127.0.0.1:41234"],
    [{ host: "fd00::2", port: 9443, ssl: true }, "https://[fd00::2]:9443"],
    [{ host: "cloud.example.com", port: 443, ssl: true }, "https://cloud.example.com:443"],
    [{ host: "127.0.0.1", port: null }, null],
  ];
  for (const [cloud, expected] of cases) assert.equal(cloudOrigin(cloud), expected, JSON.stringify(cloud));
  assert.equal(hostWithPort({ host: "fd00::2", port: 9443 }), "[fd00::2]:9443");
});

test("a phone is sent to the network address when there is one, never to loopback instead", () => {
  const loopback = { host: "127.0.0.1", port: 41234 };
  assert.equal(phoneClientAddress(loopback, "https://192.168.1.20:9443/mobile/"), "https://192.168.1.20:9443/mobile/");
  assert.equal(phoneClientAddress(loopback, null), "http://127.0.0.1:41234/mobile/");
  assert.equal(phoneClientAddress({ host: "fd00::2", port: 9443, ssl: true }, null), "https://[fd00::2]:9443/mobile/");
  assert.equal(phoneClientAddress({ host: "127.0.0.1", port: null }, undefined), null);
});
