// The hidden markers Claude leaves in its answers: `<!-- KEYWORD: ... -->`. Parsing finds the complete
// markers of a (possibly still growing) answer, each with the key that makes it act only once per
// run; stripping removes them from the answer that is stored. A marker whose closing has not arrived
// yet is not a marker.

import { baseName } from "./fileNames";

export const kPinTypes = ["VERSION", "BUILD", "LINK", "NOTE", "FILE", "CRED"] as const;
export type PinType = (typeof kPinTypes)[number];

export interface PinDraft {
  type: PinType;
  content: string;
  description: string;
  /** LINK only; empty when none. */
  tag: string;
}

export interface HistoryEntry {
  type: string;
  summary: string;
  description: string;
}
export interface EmailData {
  to: string;
  cc: string;
  subject: string;
  body: string;
}
export interface CalendarData {
  title: string;
  start: string;
  end: string;
  location: string;
  description: string;
}
export interface ShareData {
  text: string;
  label: string;
}
export interface SendFileRequest {
  path: string;
  name: string;
  description: string;
}

export type Directive =
  | { kind: "pin"; key: string; pin: PinDraft }
  | { kind: "deleteAll"; key: string; type: PinType }
  | { kind: "deleteOne"; key: string; content: string }
  | { kind: "history"; key: string; entry: HistoryEntry }
  | { kind: "email"; key: string; data: EmailData }
  | { kind: "calendar"; key: string; data: CalendarData }
  | { kind: "share"; key: string; data: ShareData }
  | { kind: "sendfile"; key: string; file: SendFileRequest };

const kTypes = kPinTypes.join("|");
// Bodies stop at the first "-->" and, except in SHARE and SENDFILE, at a line break.
const kPinMarker = new RegExp(`<!--\\s*PIN:(${kTypes}):([^\\n]*?)-->`, "g");
const kDeleteAllMarker = new RegExp(`<!--\\s*PIN_DELETE_ALL:(${kTypes})\\s*-->`, "g");
const kDeleteOneMarker = /<!--\s*PIN_DELETE:([^\n]*?)-->/g;

type JsonKeyword = "HISTORY" | "EMAIL" | "CALENDAR" | "SHARE" | "SENDFILE";
const kMultiLine: ReadonlySet<JsonKeyword> = new Set(["SHARE", "SENDFILE"]);

function jsonMarker(keyword: JsonKeyword): RegExp {
  // Never past the first "-->": that closing ends the marker whatever follows.
  const inner = kMultiLine.has(keyword)
    ? "\\s*(\\{(?:(?!-->)[\\s\\S])*?\\})\\s*"
    : "[ \\t]*(\\{(?:(?!-->)[^\\n])*?\\})[ \\t]*";
  return new RegExp(`<!--\\s*${keyword}:${inner}-->`, "g");
}

/**
 * JSON markers: the object is the text from the first "{" after the keyword to the "}" just before the
 * closing. A closing that comes before any such "}" ends the marker without an object.
 */
function jsonObjects(markdown: string, keyword: JsonKeyword): Record<string, unknown>[] {
  const found: Record<string, unknown>[] = [];
  const start = new RegExp(`<!--\\s*${keyword}:`, "g");
  for (let m = start.exec(markdown); m; m = start.exec(markdown)) {
    const close = markdown.indexOf("-->", start.lastIndex);
    if (close < 0) break;
    const body = markdown.slice(start.lastIndex, close);
    start.lastIndex = close + 3;
    if (!kMultiLine.has(keyword) && body.includes("\n")) continue;
    const trimmed = body.trim();
    if (!trimmed.startsWith("{") || !trimmed.endsWith("}")) continue;
    try {
      const parsed: unknown = JSON.parse(trimmed);
      if (typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)) {
        found.push(parsed as Record<string, unknown>);
      }
    } catch {
      // An object that does not parse is ignored; strip still removes the marker.
    }
  }
  return found;
}

function field(obj: Record<string, unknown>, name: string): string {
  const v = obj[name];
  return typeof v === "string" ? v : "";
}

const kKnownHosts: readonly [string, string][] = [
  ["play.google.com", "playstore"],
  ["apps.apple.com", "appstore"],
  ["console.firebase.google.com", "firebase"],
  ["github.com", "github"],
];

/** The host of a web address, or null when the text is not one. */
function hostOf(address: string): string | null {
  const m = /^[A-Za-z][A-Za-z0-9+.-]*:\/\/([^/?#\s]+)/.exec(address.trim());
  if (!m?.[1]) return null;
  const host = m[1].slice(m[1].lastIndexOf("@") + 1).replace(/:\d*$/, "");
  return host === "" ? null : host.toLowerCase();
}

/** The tag a LINK pin gets from its address: a known service's host, otherwise none. */
export function tagFromAddress(address: string): string {
  const host = hostOf(address);
  if (!host) return "";
  for (const [known, tag] of kKnownHosts) if (host.includes(known)) return tag;
  return "";
}

export function parsePinBody(type: PinType, rawBody: string): PinDraft {
  const body = rawBody.trim();
  const bar = body.indexOf("|");
  const content = (bar < 0 ? body : body.slice(0, bar)).trim();
  let description = bar < 0 ? "" : body.slice(bar + 1).trim();
  let tag = "";
  if (type === "LINK") {
    const bracket = /^\[(\w+)\]\s*/.exec(description);
    if (bracket?.[1]) {
      tag = bracket[1].toLowerCase();
      description = description.slice(bracket[0].length);
    } else {
      tag = tagFromAddress(content);
    }
  }
  return { type, content, description, tag };
}

function isPinType(value: string): value is PinType {
  return (kPinTypes as readonly string[]).includes(value);
}

/** Every complete marker of the text, kind by kind in the fixed order, each with its once-per-run key. */
export function parseDirectives(markdown: string): Directive[] {
  const out: Directive[] = [];
  for (const m of markdown.matchAll(kPinMarker)) {
    const type = m[1] ?? "";
    if (!isPinType(type)) continue;
    const pin = parsePinBody(type, m[2] ?? "");
    if (pin.content !== "") out.push({ kind: "pin", key: `${pin.type}:${pin.content}`, pin });
  }
  for (const m of markdown.matchAll(kDeleteAllMarker)) {
    const type = m[1] ?? "";
    if (isPinType(type)) out.push({ kind: "deleteAll", key: `CMD:delete_all:${type}`, type });
  }
  for (const m of markdown.matchAll(kDeleteOneMarker)) {
    const content = (m[1] ?? "").trim();
    out.push({ kind: "deleteOne", key: `CMD:delete:${content}`, content });
  }
  for (const obj of jsonObjects(markdown, "HISTORY")) {
    const type = field(obj, "type");
    const summary = field(obj, "summary") || field(obj, "title");
    if (type && summary) {
      out.push({ kind: "history", key: `HISTORY:${type}:${summary}`, entry: { type, summary, description: field(obj, "description") } });
    }
  }
  for (const obj of jsonObjects(markdown, "EMAIL")) {
    const data = { to: field(obj, "to"), cc: field(obj, "cc"), subject: field(obj, "subject"), body: field(obj, "body") };
    if (data.subject || data.body) out.push({ kind: "email", key: `EMAIL:${data.subject}`, data });
  }
  for (const obj of jsonObjects(markdown, "CALENDAR")) {
    const data = {
      title: field(obj, "title"),
      start: field(obj, "start"),
      end: field(obj, "end"),
      location: field(obj, "location"),
      description: field(obj, "description"),
    };
    if (data.title) out.push({ kind: "calendar", key: `CALENDAR:${data.title}:${data.start}`, data });
  }
  for (const obj of jsonObjects(markdown, "SHARE")) {
    const data = { text: field(obj, "text"), label: field(obj, "label") };
    if (data.text) out.push({ kind: "share", key: `SHARE:${data.text.slice(0, 50)}`, data });
  }
  for (const obj of jsonObjects(markdown, "SENDFILE")) {
    const path = field(obj, "path");
    if (!path) continue;
    const file = { path, name: field(obj, "name") || baseName(path), description: field(obj, "description") };
    out.push({ kind: "sendfile", key: `SENDFILE:${path}`, file });
  }
  return out;
}

const kStripOrder: readonly RegExp[] = [
  kPinMarker,
  /<!--\s*PIN_DELETE_ALL:\s*\w+\s*-->/g,
  kDeleteOneMarker,
  jsonMarker("HISTORY"),
  jsonMarker("EMAIL"),
  jsonMarker("CALENDAR"),
  jsonMarker("SHARE"),
  jsonMarker("SENDFILE"),
];

/** The answer without its markers, trimmed at both ends after each kind is removed. */
export function stripDirectives(text: string): string {
  let out = text;
  for (const pattern of kStripOrder) out = out.replace(pattern, "").trim();
  return out;
}
