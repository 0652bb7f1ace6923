import assert from "node:assert/strict";
import { test } from "node:test";
import { probeAddressFor } from "./probeAddress";

test("the probe goes to the cloud in use", () => {
  assert.equal(probeAddressFor({ mode: "emulator", host: "127.0.0.1", port: 41234 }), "http://127.0.0.1:41234/");
  assert.equal(probeAddressFor({ mode: "emulator", host: "::1", port: 8080 }), "http://[::1]:8080/");
  assert.equal(probeAddressFor({ mode: "firebase" }), "https://firestore.googleapis.com/");
  assert.equal(probeAddressFor({ mode: "emulator", host: "127.0.0.1", port: null }), null);
  assert.equal(probeAddressFor(null), null);
});
