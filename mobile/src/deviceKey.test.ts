// The phone signs exactly what the desktop's host checks: the shared signing vector, read by the host's
// tests too, pins the encoding and the key and signature formats on both sides.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { answerPayload, fingerprintOfKeyId, messagePayload, projectPayload } from "../../ui/src/logic/deviceSigning";
import { keyIdOf, signPayload } from "./deviceKey";

interface Vector {
  publicKeySpki: string;
  privateKeyPkcs8: string;
  keyId: string;
  fingerprint: string;
  message: { projectId: string; messageId: string; text: string; attachmentPath: string; signedAt: number; payload: string; signature: string };
  project: { projectId: string; path: string; signedAt: number; payload: string; signature: string };
  answer: { projectId: string; requestId: string; status: string; allowToolForRun: boolean; signedAt: number; payload: string; signature: string };
}

const vector = JSON.parse(readFileSync("../tests/trust/device-signing-vector.json", "utf8")) as Vector;
const bytes = (b64url: string): ArrayBuffer => new Uint8Array(Buffer.from(b64url, "base64url")).slice().buffer;
const kSignature = { name: "ECDSA", hash: "SHA-256" } as const;

async function publicKey(): Promise<CryptoKey> {
  return crypto.subtle.importKey("spki", bytes(vector.publicKeySpki), { name: "ECDSA", namedCurve: "P-256" }, false, ["verify"]);
}

test("the phone encodes the fields byte for byte as the host does", () => {
  assert.equal(messagePayload(vector.message), vector.message.payload);
  assert.equal(projectPayload(vector.project), vector.project.payload);
  assert.equal(answerPayload(vector.answer), vector.answer.payload);
});

test("the key id is the SHA-256 of the SPKI bytes in base64url; the fingerprint its first 8 bytes in hex", async () => {
  assert.equal(await keyIdOf(bytes(vector.publicKeySpki)), vector.keyId);
  assert.equal(fingerprintOfKeyId(vector.keyId), vector.fingerprint);
});

test("a phone's signature verifies against the key, and only over the same bytes", async () => {
  const key = await publicKey();
  const verify = (signature: string, payload: string): Promise<boolean> =>
    crypto.subtle.verify(kSignature, key, bytes(signature), new TextEncoder().encode(payload));
  assert.equal(await verify(vector.message.signature, vector.message.payload), true, "the vector's signature");
  const privateKey = await crypto.subtle.importKey("pkcs8", bytes(vector.privateKeyPkcs8), { name: "ECDSA", namedCurve: "P-256" }, false, ["sign"]);
  const fresh = await signPayload(privateKey, vector.message.payload);
  assert.equal(bytes(fresh).byteLength, 64, "r||s, as the host reads it");
  assert.equal(await verify(fresh, vector.message.payload), true, "a fresh signature");
  const otherProject = messagePayload({ ...vector.message, projectId: "another" });
  assert.equal(await verify(fresh, otherProject), false, "the same signature for another project");
});
