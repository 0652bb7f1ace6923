// A push service on loopback for the walks: it takes what a desktop sends for a subscription, checks the
// VAPID token against the key in the same header (audience, expiry, contact), and decrypts the body with
// the subscription's private key, as the phone's browser would. Written with Node's crypto on its own,
// so it checks the host's C++ code instead of repeating it.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import http from "node:http";

const b64url = (buffer) => Buffer.from(buffer).toString("base64url");

/** A subscription as a browser makes one: a P-256 key pair and a 16-byte auth secret. */
export function makeSubscriptionKeys() {
  const ecdh = crypto.createECDH("prime256v1");
  ecdh.generateKeys();
  return { ecdh, p256dh: b64url(ecdh.getPublicKey()), auth: b64url(crypto.randomBytes(16)) };
}

function verifyVapid(authorization, origin) {
  const match = /^vapid t=([^,\s]+),\s*k=([A-Za-z0-9_-]+)$/.exec(authorization ?? "");
  assert.ok(match, `a VAPID Authorization header: ${authorization}`);
  const [, token, k] = match;
  const [header, claims, signature] = token.split(".");
  assert.deepEqual(JSON.parse(Buffer.from(header, "base64url")), { typ: "JWT", alg: "ES256" });
  const raw = Buffer.from(k, "base64url");
  const key = crypto.createPublicKey({ key: { kty: "EC", crv: "P-256", x: b64url(raw.subarray(1, 33)), y: b64url(raw.subarray(33)) }, format: "jwk" });
  const signed = crypto.verify("sha256", Buffer.from(`${header}.${claims}`), { key, dsaEncoding: "ieee-p1363" }, Buffer.from(signature, "base64url"));
  assert.ok(signed, "the token's signature verifies with k");
  const body = JSON.parse(Buffer.from(claims, "base64url"));
  assert.equal(body.aud, origin);
  const now = Date.now() / 1000;
  assert.ok(body.exp > now && body.exp <= now + 24 * 3600, `exp within a day: ${body.exp}`);
  assert.match(body.sub, /^(mailto:|https:\/\/)/);
  return k;
}

function decrypt(body, keys) {
  const salt = body.subarray(0, 16);
  const idLength = body[20];
  const senderKey = body.subarray(21, 21 + idLength);
  const record = body.subarray(21 + idLength);
  const shared = keys.ecdh.computeSecret(senderKey);
  const info = (text) => Buffer.concat([Buffer.from(text), Buffer.from([0])]);
  const ikm = Buffer.from(crypto.hkdfSync("sha256", shared, Buffer.from(keys.auth, "base64url"), Buffer.concat([info("WebPush: info"), keys.ecdh.getPublicKey(), senderKey]), 32));
  const cek = Buffer.from(crypto.hkdfSync("sha256", ikm, salt, info("Content-Encoding: aes128gcm"), 16));
  const nonce = Buffer.from(crypto.hkdfSync("sha256", ikm, salt, info("Content-Encoding: nonce"), 12));
  const decipher = crypto.createDecipheriv("aes-128-gcm", cek, nonce);
  decipher.setAuthTag(record.subarray(record.length - 16));
  const padded = Buffer.concat([decipher.update(record.subarray(0, record.length - 16)), decipher.final()]);
  let end = padded.length - 1;
  while (end >= 0 && padded[end] === 0) end--;
  assert.equal(padded[end], 2, "the last record's delimiter");
  return padded.subarray(0, end).toString("utf8");
}

/** Starts the service; `received` resolves with each delivery in turn: headers, VAPID key, plaintext. */
export async function startPushService(keys) {
  const deliveries = [];
  const waiting = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const origin = `http://127.0.0.1:${server.address().port}`;
      let delivery;
      try {
        assert.equal(req.method, "POST");
        assert.equal(req.headers["content-encoding"], "aes128gcm");
        assert.match(req.headers["ttl"] ?? "", /^\d+$/);
        assert.match(req.headers["urgency"] ?? "", /^(very-low|low|normal|high)$/);
        const vapidKey = verifyVapid(req.headers["authorization"], origin);
        delivery = { path: req.url, urgency: req.headers["urgency"], vapidKey, text: decrypt(Buffer.concat(chunks), keys) };
        res.writeHead(201).end();
      } catch (err) {
        delivery = { error: String(err) };
        res.writeHead(400).end();
      }
      const next = waiting.shift();
      if (next) next(delivery);
      else deliveries.push(delivery);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    endpoint: `http://127.0.0.1:${server.address().port}/push/phone-1`,
    received: () => (deliveries.length > 0 ? Promise.resolve(deliveries.shift()) : new Promise((resolve) => waiting.push(resolve))),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
