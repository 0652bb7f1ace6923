// What the phone reads of team documents (the project's team fields, an invite, a join request, a chat
// message's team fields), checked field by field like model.ts: any member can write these documents.
import { isRecord, textList, textOr } from "../../ui/src/logic/cloudValues";
import { memberLimit, readJoinRequest as readRequestFields, unreadCount, type JoinRequest as RequestFields } from "../../ui/src/logic/teamRules";

type Data = Record<string, unknown>;

export interface Team {
  /** The owner's uid; empty when the document names none (then nobody here is the owner). */
  ownerUid: string;
  members: string[];
  memberNames: Record<string, string>;
  limit: number;
  inviteCode: string;
}

/** The team fields of a project document, or null for a personal project. */
export function readTeam(data: Data): Team | null {
  if (data.teamMode !== true) return null;
  const names: Record<string, string> = {};
  if (isRecord(data.memberNames)) {
    for (const [uid, name] of Object.entries(data.memberNames)) if (typeof name === "string") names[uid] = name;
  }
  return {
    ownerUid: textOr(data.teamOwnerUid, textOr(data.userId, "")),
    members: [...new Set(textList(data.members))],
    memberNames: names,
    limit: memberLimit(data.maxMembers),
    inviteCode: textOr(data.inviteCode, ""),
  };
}

export interface MemberRow {
  uid: string;
  name: string;
  owner: boolean;
  me: boolean;
}

/** The members list: the owner first, then the others as listed; a member without a name shows the uid. */
export function memberRows(team: Team, myUid: string, myName: string): MemberRow[] {
  const rows = team.members.map((uid) => ({
    uid,
    name: team.memberNames[uid] || (uid === myUid ? myName : uid),
    owner: uid === team.ownerUid,
    me: uid === myUid,
  }));
  return [...rows.filter((r) => r.owner), ...rows.filter((r) => !r.owner)];
}

export interface Invite {
  code: string;
  projectId: string;
  projectName: string;
}

export function readInvite(code: string, data: Data): Invite | null {
  const projectId = textOr(data.projectId, "");
  if (!projectId) return null;
  return { code, projectId, projectName: textOr(data.projectName, "") };
}

export type JoinStatus = "pending" | "approved" | "rejected";

export interface JoinRequest extends RequestFields {
  status: JoinStatus;
}

/** A join request with a requester and a known status, or null. */
export function readJoinRequest(id: string, data: Data): JoinRequest | null {
  const r = readRequestFields(id, data);
  const status = r.status === "approved" || r.status === "rejected" || r.status === "pending" ? r.status : null;
  return status && r.requesterUid ? { ...r, status } : null;
}

/** The team fields of a chat message. */
export interface ChatFields {
  senderUid: string;
  senderName: string;
  readBy: string[];
  adopted: boolean;
  command: boolean;
  fromDesktop: boolean;
  /** A team event of a system message, for clients to say in their own language. */
  event: "joined" | "removed" | "left" | null;
  memberName: string;
}

export function readChatFields(data: Data): ChatFields {
  return {
    senderUid: textOr(data.senderUid, ""),
    senderName: textOr(data.senderName, ""),
    readBy: textList(data.readBy),
    adopted: data.adoptedAsCommand === true,
    command: data.source === "team_command",
    fromDesktop: data.source === "desktop",
    event: data.teamEvent === "joined" || data.teamEvent === "removed" || data.teamEvent === "left" ? data.teamEvent : null,
    memberName: textOr(data.memberName, ""),
  };
}

export interface ChatLine {
  /** Who wrote it, as shown above the bubble; empty for the user's own. */
  sender: string;
  senderIsOwner: boolean;
  mine: boolean;
  unread: number;
}

/**
 * How a user message of a team shows: another member's message carries the sender's name (a star for the
 * owner); the user's own, and one with neither a sender nor a name, shows as the user's. A message
 * without a sender written on the owner's desktop or phone is the owner's.
 */
export function chatLine(chat: ChatFields, team: Team, myUid: string): ChatLine {
  const senderUid = chat.senderUid || team.ownerUid;
  const mine = senderUid === myUid;
  const sender = mine ? "" : chat.senderName || team.memberNames[senderUid] || "User";
  return { sender, senderIsOwner: senderUid === team.ownerUid, mine, unread: unreadCount(team.members.length, chat.readBy.length) };
}
