// The bytes a phone signs with its device key, shared by the phone client and by anything else that
// must agree with the desktop's host. Each is a JSON array serialised by JSON.stringify (no spaces)
// and encoded as UTF-8, opened by a tag naming the kind and version, so a signature for one kind
// never verifies as another. docs/device-signing.md is the reference for other phone apps.

export const kMessageTag = "vexlo-message-v1";
export const kProjectTag = "vexlo-project-v1";
export const kScheduleTag = "vexlo-schedule-v1";
export const kAlertTag = "vexlo-alert-v1";
export const kAnswerTag = "vexlo-answer-v1";

export interface SignedMessageFields {
  projectId: string;
  messageId: string;
  /** The message's text, empty when it has none. */
  text: string;
  /** The message's `storagePath`, empty without an attachment. */
  attachmentPath: string;
  /** The phone's clock, milliseconds since 1970. */
  signedAt: number;
}

export function messagePayload(f: SignedMessageFields): string {
  return JSON.stringify([kMessageTag, f.projectId, f.messageId, f.text, f.attachmentPath, f.signedAt]);
}

export interface SignedProjectFields {
  projectId: string;
  path: string;
  signedAt: number;
}

export function projectPayload(f: SignedProjectFields): string {
  return JSON.stringify([kProjectTag, f.projectId, f.path, f.signedAt]);
}

export interface SignedScheduleFields {
  projectId: string;
  scheduleId: string;
  message: string;
  /** `scheduledAt` in milliseconds (a Timestamp's `toMillis()`). */
  scheduledAt: number;
  /** The `permissionMode` field as written; empty when the schedule makes no choice (read-only). */
  permissionMode: string;
  signedAt: number;
}

export function schedulePayload(f: SignedScheduleFields): string {
  return JSON.stringify([kScheduleTag, f.projectId, f.scheduleId, f.message, f.scheduledAt, f.permissionMode, f.signedAt]);
}

/** What an alert asks of which desktop; its times are not signed (changing them only moves the same question). */
export interface SignedAlertFields {
  alertId: string;
  desktopId: string;
  message: string;
  /** Empty when the alert names no model. */
  model: string;
  signedAt: number;
}

export function alertPayload(f: SignedAlertFields): string {
  return JSON.stringify([kAlertTag, f.alertId, f.desktopId, f.message, f.model, f.signedAt]);
}

/** A phone's answer to a run's permission request: an "allowed" makes the desktop run the tool. */
export interface SignedAnswerFields {
  projectId: string;
  requestId: string;
  /** "allowed" or "denied", as the request document holds it. */
  status: string;
  allowToolForRun: boolean;
  signedAt: number;
}

export function answerPayload(f: SignedAnswerFields): string {
  return JSON.stringify([kAnswerTag, f.projectId, f.requestId, f.status, f.allowToolForRun, f.signedAt]);
}

/** The signature fields a signed document carries next to its own fields. */
export interface DocumentSignature {
  /** The signing key's id: base64url of SHA-256 over its SPKI bytes. */
  deviceId: string;
  signedAt: number;
  /** base64url of the 64-byte r||s ECDSA P-256 SHA-256 signature. */
  signature: string;
}

/** The signature fields of a document, or null when any is missing or of the wrong type. */
export function readSignature(data: Readonly<Record<string, unknown>>): DocumentSignature | null {
  const { deviceId, signedAt, signature } = data;
  if (typeof deviceId !== "string" || typeof signature !== "string") return null;
  if (typeof signedAt !== "number" || !Number.isSafeInteger(signedAt)) return null;
  return { deviceId, signedAt, signature };
}

/**
 * What people compare on two screens: the first 8 bytes of the key's SHA-256 (the key id, base64url)
 * in upper-case hex, in groups of four ("A1B2-C3D4-E5F6-0718").
 */
export function fingerprintOfKeyId(keyId: string): string {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  let bits = 0;
  let value = 0;
  let hex = "";
  for (const c of keyId.slice(0, 11)) {
    value = (value << 6) | Math.max(0, alphabet.indexOf(c));
    bits += 6;
    while (bits >= 8 && hex.length < 16) {
      bits -= 8;
      hex += ((value >> bits) & 0xff).toString(16).padStart(2, "0").toUpperCase();
    }
    value &= (1 << bits) - 1;
  }
  return (hex.match(/.{1,4}/g) ?? []).join("-");
}
