// Rules for the phone's push subscription: which desktop's key it subscribes with, the document it
// stores, and its id. Pure: the browser's PushSubscription is passed in as its JSON form.

export interface DesktopKey {
  id: string;
  publicKey: string;
  /** Milliseconds; 0 when the desktop never said. */
  lastSeen: number;
}

const kBase64Url = /^[A-Za-z0-9_-]+$/;
/** A raw P-256 public key (65 bytes) in base64url without padding. */
const kPublicKeyLength = 87;

/**
 * The key a desktop published last (users/{uid}/pushKeys/{desktopId}: publicKey, updatedAt): a browser
 * holds one subscription per app, bound to one key, so with several desktops the phone's notices come
 * from the one signed in last.
 */
export function pickDesktopKey(desktops: readonly { id: string; data: Record<string, unknown> }[]): DesktopKey | null {
  let best: DesktopKey | null = null;
  for (const { id, data } of desktops) {
    const key = data["publicKey"];
    if (typeof key !== "string" || key.length !== kPublicKeyLength || !kBase64Url.test(key)) continue;
    const seen = data["updatedAt"];
    const lastSeen = typeof seen === "number" ? seen : seen instanceof Date ? seen.getTime() : millisOf(seen);
    if (!best || lastSeen > best.lastSeen) best = { id, publicKey: key, lastSeen };
  }
  return best;
}

// A Firestore timestamp, by its one method, without importing the SDK into a model.
function millisOf(value: unknown): number {
  if (value === null || typeof value !== "object" || !("toMillis" in value)) return 0;
  const toMillis = value.toMillis;
  if (typeof toMillis !== "function") return 0;
  const ms = (toMillis as () => unknown).call(value);
  return typeof ms === "number" ? ms : 0;
}

const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

/** The key as PushManager.subscribe takes it (base64url, no padding). */
export function keyBytes(base64url: string): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(Math.floor((base64url.length * 6) / 8));
  let bits = 0;
  let value = 0;
  let n = 0;
  for (const c of base64url) {
    const digit = kAlphabet.indexOf(c);
    if (digit < 0) return new Uint8Array(0);
    value = (value << 6) | digit;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[n++] = (value >> bits) & 0xff;
    }
  }
  return out;
}

export interface SubscriptionJson {
  endpoint?: string;
  keys?: Record<string, string>;
}

export interface SubscriptionFields {
  endpoint: string;
  keys: { p256dh: string; auth: string };
  applicationServerKey: string;
  deviceName: string;
}

const unpadded = (text: string): string => text.replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");

/** The document the desktops read, or null when the browser's subscription lacks a part. */
export function subscriptionFields(json: SubscriptionJson, applicationServerKey: string, deviceName: string): SubscriptionFields | null {
  const endpoint = json.endpoint;
  const p256dh = json.keys?.["p256dh"];
  const auth = json.keys?.["auth"];
  if (!endpoint || !endpoint.startsWith("https://") || !p256dh || !auth) return null;
  return { endpoint, keys: { p256dh: unpadded(p256dh), auth: unpadded(auth) }, applicationServerKey, deviceName: deviceName.slice(0, 100) };
}

/** One document per endpoint, named by its SHA-256, so subscribing again replaces rather than adds. */
export function subscriptionId(endpointHash: ArrayBuffer): string {
  return Array.from(new Uint8Array(endpointHash).slice(0, 16), (b) => b.toString(16).padStart(2, "0")).join("");
}

/** A short name for the phone, from its user agent, for the desktop's list. */
export function deviceNameOf(userAgent: string): string {
  if (/iPhone/.test(userAgent)) return "iPhone";
  if (/iPad/.test(userAgent)) return "iPad";
  const android = /Android[^;)]*;\s*([^;)]+?)(?:\sBuild\/[^;)]*)?\)/.exec(userAgent);
  if (android?.[1]) return android[1].trim().slice(0, 100);
  if (/Android/.test(userAgent)) return "Android";
  return "Browser";
}
