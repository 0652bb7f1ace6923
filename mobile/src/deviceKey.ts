// This phone's device key: an ECDSA P-256 key pair made once with WebCrypto, the private half created
// non-extractable and kept in IndexedDB, so no script can read it out, only use it. Pairing hands the
// public half to a desktop; every message the phone writes is then signed with the private half, and
// a desktop runs only messages signed by a key it paired. docs/device-signing.md has the format.
import {
  fingerprintOfKeyId,
  messagePayload,
  type DocumentSignature,
  type SignedMessageFields,
} from "../../ui/src/logic/deviceSigning";

export interface DeviceKey {
  privateKey: CryptoKey;
  /** base64url of the SPKI DER. */
  publicKey: string;
  /** base64url of SHA-256 over the SPKI DER: what signed documents name as `deviceId`. */
  keyId: string;
}

const kDbName = "vexlo-device";
const kStore = "keys";
const kRecord = "device";
const kAlgorithm = { name: "ECDSA", namedCurve: "P-256" } as const;
const kSignature = { name: "ECDSA", hash: "SHA-256" } as const;

export function base64Url(bytes: ArrayBuffer): string {
  let binary = "";
  for (const b of new Uint8Array(bytes)) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export async function keyIdOf(spki: ArrayBuffer): Promise<string> {
  return base64Url(await crypto.subtle.digest("SHA-256", spki));
}

/** base64url of the 64-byte r||s signature WebCrypto makes over the UTF-8 bytes of `payload`. */
export async function signPayload(privateKey: CryptoKey, payload: string): Promise<string> {
  return base64Url(await crypto.subtle.sign(kSignature, privateKey, new TextEncoder().encode(payload)));
}

/** WebCrypto exists only in secure contexts (HTTPS, or this computer's own address). */
export function canSign(): boolean {
  return typeof crypto !== "undefined" && crypto.subtle !== undefined && typeof indexedDB !== "undefined";
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error("IndexedDB request failed"));
  });
}

async function openStore(mode: IDBTransactionMode): Promise<IDBObjectStore> {
  const open = indexedDB.open(kDbName, 1);
  open.onupgradeneeded = () => open.result.createObjectStore(kStore);
  const db = await request(open);
  return db.transaction(kStore, mode).objectStore(kStore);
}

function isDeviceKey(value: unknown): value is DeviceKey {
  if (value === null || typeof value !== "object") return false;
  const v = value as Record<string, unknown>;
  return v["privateKey"] instanceof CryptoKey && typeof v["publicKey"] === "string" && typeof v["keyId"] === "string";
}

async function loadOrCreate(): Promise<DeviceKey> {
  const stored: unknown = await request((await openStore("readonly")).get(kRecord));
  if (isDeviceKey(stored)) return stored;
  const pair = await crypto.subtle.generateKey(kAlgorithm, false, ["sign", "verify"]);
  const spki = await crypto.subtle.exportKey("spki", pair.publicKey);
  const key: DeviceKey = { privateKey: pair.privateKey, publicKey: base64Url(spki), keyId: await keyIdOf(spki) };
  await request((await openStore("readwrite")).put(key, kRecord));
  return key;
}

let pending: Promise<DeviceKey> | null = null;

/** The phone's key, made on first use. */
export function deviceKey(): Promise<DeviceKey> {
  pending ??= loadOrCreate().catch((e: unknown) => {
    pending = null;
    throw e;
  });
  return pending;
}

export async function deviceFingerprint(): Promise<string> {
  return fingerprintOfKeyId((await deviceKey()).keyId);
}

/** The signature fields for a message, or null when this browser cannot sign (the desktop then decides). */
export async function signMessage(fields: Omit<SignedMessageFields, "signedAt">): Promise<DocumentSignature | null> {
  if (!canSign()) return null;
  try {
    const key = await deviceKey();
    const signedAt = Date.now();
    return { deviceId: key.keyId, signedAt, signature: await signPayload(key.privateKey, messagePayload({ ...fields, signedAt })) };
  } catch (e) {
    console.warn("[deviceKey] signing failed:", e);
    return null;
  }
}
