// A project's pin list, merged from the folder's shared collection and the project's own older one,
// and who decides what in it. Claude reads strangers' repositories and pages, so a pin or a deletion
// that comes from its answer is only a proposal: it waits in the list for the user, and only kept pins
// reach later system prompts. Every reader (the desktop's prompt and sheet, the phone) goes through
// these functions so that they agree on what a document means.
import { millisOf, textOr } from "./cloudValues";

/** "proposed": written from an answer, not yet kept by the user. */
export type PinState = "proposed" | "kept";

export interface Pin {
  id: string;
  type: string;
  content: string;
  description: string;
  tag: string;
  createdAt: number;
  _source: "shared" | "legacy";
  state: PinState;
  /** An answer asked to delete this kept pin: it stays, and stays in prompts, until the user decides. */
  proposedDelete: boolean;
  /** The storage object a BUILD pin's address serves; empty for other pins. */
  storagePath: string;
}

/**
 * The state of a stored pin. Pins written before proposals existed have no `state` and were the
 * user's own, so they read as kept; any other value than "kept" reads as proposed, the side that
 * keeps it out of prompts.
 */
export function pinStateOf(value: unknown): PinState {
  return value === undefined || value === "kept" ? "kept" : "proposed";
}

/** One pin document read field by field (other clients write these documents too). */
export function pinFromDocument(id: string, data: Readonly<Record<string, unknown>>, source: Pin["_source"]): Pin {
  return {
    id,
    type: textOr(data["type"], ""),
    content: textOr(data["content"], ""),
    description: textOr(data["description"], ""),
    tag: textOr(data["tag"], ""),
    createdAt: millisOf(data["createdAt"]) ?? 0,
    _source: source,
    state: pinStateOf(data["state"]),
    proposedDelete: data["proposedDelete"] === true,
    storagePath: textOr(data["storagePath"], ""),
  };
}

/**
 * Shared pins first, then legacy ones; of each type and content the first pin wins, except that a kept
 * pin wins over a proposed copy (a proposal must not hide a pin the user kept); then ordered by
 * creation time (a stable sort keeps equal times in that order).
 */
export function mergePins(shared: readonly Pin[], legacy: readonly Pin[]): Pin[] {
  const byKey = new Map<string, Pin>();
  for (const pin of [...shared, ...legacy]) {
    const key = `${pin.type}\u0000${pin.content}`;
    const seen = byKey.get(key);
    if (!seen || (seen.state === "proposed" && pin.state === "kept")) byKey.set(key, pin);
  }
  return [...byKey.values()].sort((a, b) => a.createdAt - b.createdAt);
}

/** The pins that reach the system prompt: the kept ones, also those whose deletion is only proposed. */
export function promptPins<T extends Pick<Pin, "state">>(pins: readonly T[]): T[] {
  return pins.filter((p) => p.state === "kept");
}

/** The pins waiting for the user's Keep or Discard / Delete. */
export function awaitingChoice(pins: readonly Pin[]): Pin[] {
  return pins.filter((p) => p.state === "proposed" || p.proposedDelete);
}

/** A write to one pin document of the list, in the collection its `_source` names. */
export type PinWrite = { op: "update"; pin: Pin; fields: Record<string, unknown> } | { op: "delete"; pin: Pin };

/** "keep": keep the proposed pin, or keep the pin whose deletion was proposed. "remove": the other answer. */
export type PinChoice = "keep" | "remove";

/** The pins a kept `pin` replaces: every other VERSION, or the other BUILD pins of its kind. */
function replacedBy(pin: Pin, list: readonly Pin[]): Pin[] {
  if (pin.type === "VERSION") return list.filter((p) => p.type === "VERSION" && p !== pin);
  if (pin.type === "BUILD") return list.filter((p) => p.type === "BUILD" && p.description === pin.description && p !== pin);
  return [];
}

/**
 * What the user's choice on a pin writes. Keeping a proposed VERSION makes it the project's one
 * version, and keeping a proposed BUILD the one build of its kind: the pins it replaces go.
 */
export function choiceWrites(pin: Pin, choice: PinChoice, list: readonly Pin[]): PinWrite[] {
  if (choice === "remove") return [{ op: "delete", pin }];
  if (pin.state === "proposed") {
    const others = replacedBy(pin, list);
    return [
      ...others.map((p): PinWrite => ({ op: "delete", pin: p })),
      { op: "update", pin, fields: { state: "kept", proposedDelete: false } },
    ];
  }
  return pin.proposedDelete ? [{ op: "update", pin, fields: { proposedDelete: false } }] : [];
}

/**
 * The storage objects that `writes` leave without a pin: those of deleted BUILD pins, and only in the
 * user's own build folder `ownFolder` ("builds/{uid}/"), whatever a document claims.
 */
export function objectsFreedBy(writes: readonly PinWrite[], ownFolder: string): string[] {
  return writes.flatMap((w) => {
    const path = w.pin.storagePath;
    const own = path.startsWith(ownFolder) && !path.split("/").includes("..");
    return w.op === "delete" && w.pin.type === "BUILD" && own && path.length > ownFolder.length ? [path] : [];
  });
}

/**
 * What a delete marker of an answer writes: a proposal is withdrawn at once (it was the answer's own),
 * a kept pin is only marked for the user to confirm. Delete-one takes the first pin with exactly
 * that content.
 */
export function deletionWrites(list: readonly Pin[], target: { type: string } | { content: string }): PinWrite[] {
  const hits =
    "type" in target
      ? list.filter((p) => p.type === target.type)
      : list.filter((p) => p.content === target.content).slice(0, 1);
  return hits.flatMap((pin): PinWrite[] => {
    if (pin.state === "proposed") return [{ op: "delete", pin }];
    return pin.proposedDelete ? [] : [{ op: "update", pin, fields: { proposedDelete: true } }];
  });
}

/** What a VERSION marker does to the stored VERSION pins of the target collection. */
export interface VersionSave<T> {
  /** Proposals made stale by this marker. */
  remove: T[];
  /** Add a new proposed VERSION pin. */
  add: boolean;
}

/**
 * A VERSION from an answer never changes a kept VERSION pin: it becomes the one proposal, which
 * replaces the kept pin only when the user keeps it. A proposal's content is never rewritten: a later
 * version withdraws it and is proposed anew, so a Keep clicked on the text the user saw can only keep
 * that text (or fail, when it was withdrawn meanwhile). A marker naming the kept version withdraws
 * the proposals of other versions.
 */
export function planVersionSave<T extends { content: string; state: PinState }>(existing: readonly T[], content: string): VersionSave<T> {
  const proposals = existing.filter((p) => p.state === "proposed");
  if (existing.some((p) => p.state === "kept" && p.content === content)) return { remove: proposals, add: false };
  const same = proposals.find((p) => p.content === content);
  return { remove: proposals.filter((p) => p !== same), add: !same };
}

const kGroupOrder = ["VERSION", "BUILD", "LINK", "NOTE", "FILE", "CRED"] as const;
export type PinGroup = (typeof kGroupOrder)[number];

/** Pins by sheet group in display order; a pin without type is a note, unknown types are left out. */
export function groupPins(pins: readonly Pin[]): { type: PinGroup; pins: Pin[] }[] {
  return kGroupOrder
    .map((type) => ({ type, pins: pins.filter((p) => (p.type || "NOTE") === type) }))
    .filter((g) => g.pins.length > 0);
}
