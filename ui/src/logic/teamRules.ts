// Rules of team projects that the desktop page and the phone client share: invite codes, the member
// limit, names, unread counts, read marks, paged deletion and which team message may run. A team
// command runs on the owner's desktop only when the owner adopted it there, or when its sender is the
// owner and a device the owner's desktop paired signed it; the cloud's refusal of forged senders is a
// second line, not the only one.

/** 32 letters and digits that read unambiguously: no I, O, 0 or 1. */
export const kInviteAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
export const kInviteCodeLength = 6;
/** Draws before conversion gives up: a clash among 32^6 codes is rare, several in a row mean a fault. */
export const kInviteCodeAttempts = 5;

/** The member limit conversion stores, and the one a project without `maxMembers` has. */
export const kConvertedMaxMembers = 10;
export const kDefaultMaxMembers = 20;

/** Documents per page when a team is deleted (one batch each, under the 500-operation limit). */
export const kDeletePageSize = 499;
/** How many recent user messages a read mark covers, and the most updates one batch carries. */
export const kReadMarkWindow = 50;
export const kMaxReadMarkUpdates = 499;

/** One code character per random byte (byte modulo 32: 256 is a multiple of 32, so no bias). */
export function inviteCodeFrom(bytes: ArrayLike<number>): string {
  if (bytes.length < kInviteCodeLength) throw new RangeError(`an invite code needs ${kInviteCodeLength} random bytes`);
  let code = "";
  for (let i = 0; i < kInviteCodeLength; i++) code += kInviteAlphabet[(bytes[i] ?? 0) % kInviteAlphabet.length];
  return code;
}

export function isInviteCode(value: unknown): value is string {
  return typeof value === "string" && value.length === kInviteCodeLength && [...value].every((c) => kInviteAlphabet.includes(c));
}

/**
 * Draws codes until `createIfAbsent` stores one that no invite had (it must refuse, not overwrite, an
 * existing code); resolves with the stored code, or null after `attempts` clashes.
 */
export async function claimInviteCode(
  randomBytes: (count: number) => ArrayLike<number>,
  createIfAbsent: (code: string) => Promise<boolean>,
  attempts = kInviteCodeAttempts,
): Promise<string | null> {
  for (let i = 0; i < attempts; i++) {
    const code = inviteCodeFrom(randomBytes(kInviteCodeLength));
    if (await createIfAbsent(code)) return code;
  }
  return null;
}

/** The invite link a phone opens: the phone client's join page for the code. */
export function inviteLink(joinBase: string, code: string): string {
  return `${joinBase.replace(/\/+$/, "")}/${encodeURIComponent(code)}`;
}

/** A project's member limit: its `maxMembers` when that is a positive whole number, else 20. */
export function memberLimit(maxMembers: unknown): number {
  return typeof maxMembers === "number" && Number.isInteger(maxMembers) && maxMembers > 0 ? maxMembers : kDefaultMaxMembers;
}

export function isTeamFull(members: readonly string[], maxMembers: unknown): boolean {
  return members.length >= memberLimit(maxMembers);
}

/** The account's display name, else the e-mail address before the at sign, else "User". */
export function teamDisplayName(displayName: string | null | undefined, email: string | null | undefined): string {
  if (displayName) return displayName;
  const local = (email ?? "").split("@")[0];
  return local || "User";
}

/** Members other than the reader who have not read the message; 0 in a team of one. */
export function unreadCount(memberCount: number, readByCount: number): number {
  return memberCount > 1 ? Math.max(0, memberCount - readByCount) : 0;
}

export interface JoinRequest {
  id: string;
  projectId: string;
  requesterUid: string;
  requesterName: string;
  requesterEmail: string;
  status: string;
}

/** A join request document; fields of the wrong type count as empty. */
export function readJoinRequest(id: string, data: Readonly<Record<string, unknown>>): JoinRequest {
  const text = (v: unknown): string => (typeof v === "string" ? v : "");
  return {
    id,
    projectId: text(data["projectId"]),
    requesterUid: text(data["requesterUid"]),
    requesterName: text(data["requesterName"]),
    requesterEmail: text(data["requesterEmail"]),
    status: text(data["status"]),
  };
}

/** The name a new member is listed under. */
export function joinerName(request: JoinRequest): string {
  return teamDisplayName(request.requesterName, request.requesterEmail);
}

export type ApprovalOutcome = "approved" | "full" | "failed" | "skipped";

/**
 * "Approve All": one request after another, each approval finished before the next starts, so each
 * sees the member list the previous one left; the first that finds the team full ends the round.
 */
export async function approveInTurn<T>(
  requests: readonly T[],
  approve: (request: T) => Promise<ApprovalOutcome>,
): Promise<ApprovalOutcome[]> {
  const outcomes: ApprovalOutcome[] = [];
  for (const request of requests) {
    const outcome = await approve(request);
    outcomes.push(outcome);
    if (outcome === "full") break;
  }
  return outcomes;
}

/**
 * Deletes a collection page by page: reads up to `pageSize` documents, deletes them in one batch, and
 * goes on until a page comes back short. Resolves with the size of each page deleted.
 */
export async function deleteInPages(
  readPage: (size: number) => Promise<readonly string[]>,
  deleteAll: (paths: readonly string[]) => Promise<void>,
  pageSize = kDeletePageSize,
): Promise<number[]> {
  const pages: number[] = [];
  for (;;) {
    const paths = await readPage(pageSize);
    if (paths.length > 0) {
      await deleteAll(paths);
      pages.push(paths.length);
    }
    if (paths.length < pageSize) return pages;
  }
}

export interface ReadMarkCandidate {
  id: string;
  readBy: readonly string[];
}

/** The messages (newest first, as read) that still lack the reader's mark, at most one batch of them. */
export function messagesToMarkRead(newestFirst: readonly ReadMarkCandidate[], uid: string): string[] {
  return newestFirst
    .slice(0, kReadMarkWindow)
    .filter((m) => !m.readBy.includes(uid))
    .slice(0, kMaxReadMarkUpdates)
    .map((m) => m.id);
}

/** What the host said about a message's signature (see the trust commands). */
export type SignatureVerdict = "signed" | "unsigned-allowed" | "not-signed" | "unknown-device" | "bad-signature" | "stale" | "replayed";

export interface TeamCommandClaim {
  source: string;
  senderUid: string;
}

/**
 * Whether a message that arrived through the cloud claiming to be a team command may run on the
 * owner's desktop: it must come from the owner and be signed by a device this desktop paired. The
 * switch that lets unsigned phone prompts run does not reach team commands: in a team, other people
 * write into the same conversation. `verdict` is null before the host was asked.
 */
export function teamCommandMayRun(claim: TeamCommandClaim, ownerUid: string | null, verdict: SignatureVerdict | null): boolean {
  return claim.source === "team_command" && ownerUid !== null && ownerUid !== "" && claim.senderUid === ownerUid && verdict === "signed";
}

export interface TeamBubbleFacts {
  uid: string;
  ownerUid: string | null;
  isOwner: boolean;
  senderUid: string;
  senderName: string;
  source: string;
  adopted: boolean;
  memberCount: number;
  readByCount: number;
}

export interface TeamBubble {
  /** Another member's message with a name: the team bubble; otherwise the plain user bubble. */
  kind: "team" | "user";
  senderName: string;
  senderIsOwner: boolean;
  highlighted: boolean;
  /** The owner may adopt chat while it is not adopted. */
  commandButton: boolean;
  unread: number;
}

/** How a team chat message is shown to this user. */
export function teamBubbleOf(f: TeamBubbleFacts): TeamBubble {
  const fromOther = f.senderUid !== f.uid && f.source !== "desktop" && f.senderName !== "";
  return {
    kind: fromOther ? "team" : "user",
    senderName: f.senderName || "User",
    senderIsOwner: f.ownerUid !== null && f.senderUid === f.ownerUid,
    highlighted: f.adopted,
    // A phone's team command was already run or refused when it arrived; it is not offered again.
    commandButton: f.isOwner && !f.adopted && f.source !== "team_command",
    unread: unreadCount(f.memberCount, f.readByCount),
  };
}
