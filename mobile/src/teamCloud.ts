// The phone's team documents: a team project's chat (sending, read marks), its members and join requests
// for the owner, leaving for a member, and an invite's join request. Uses the app that cloud.ts started;
// the access policy decides who may do what, these writes only follow it.
import { getApp } from "firebase/app";
import { getAuth } from "firebase/auth";
import {
  addDoc,
  arrayRemove,
  arrayUnion,
  collection,
  deleteField,
  doc,
  FieldPath,
  getDoc,
    limit,
  onSnapshot,
  orderBy,
  query,
  serverTimestamp,
  setDoc,
  updateDoc,
  where,
  writeBatch,
} from "firebase/firestore";
import { approveInTurn, isTeamFull, joinerName, teamDisplayName } from "../../ui/src/logic/teamRules";
import { signMessage } from "./deviceKey";
import { translate } from "./i18n";
import { readMessage, type Message } from "./model";
import { readChatFields, readInvite, readJoinRequest, readTeam, type ChatFields, type Invite, type JoinRequest, type Team } from "./teamModel";
import { db, type Unsubscribe } from "./sessionCloud";

export interface Me {
  uid: string;
  email: string;
  /** The name this user goes by in teams. */
  name: string;
}

export function me(): Me {
  const u = getAuth(getApp()).currentUser;
  if (!u) throw new Error("Not signed in");
  return { uid: u.uid, email: u.email ?? "", name: teamDisplayName(u.displayName, u.email) };
}

export interface TeamProject {
  id: string;
  name: string;
  processing: boolean;
  /** Null once the project is no team project (or is gone). */
  team: Team | null;
}

export function watchTeamProject(
  projectId: string,
  onChange: (project: TeamProject | null) => void,
  onError: (e: Error) => void,
): Unsubscribe {
  return onSnapshot(
    doc(db(), "projects", projectId),
    (snap) => {
      const data = snap.data();
      if (!data) return onChange(null);
      onChange({ id: snap.id, name: typeof data.name === "string" ? data.name : "", processing: data.processing === true, team: readTeam(data) });
    },
    onError,
  );
}

export interface ChatMessage extends Message {
  chat: ChatFields;
}

/** The newest 50 messages, newest first, as every client keeps them. */
export function watchTeamMessages(projectId: string, onChange: (messages: ChatMessage[]) => void, onError: (e: Error) => void, fresh?: () => void): Unsubscribe {
  const q = query(collection(db(), "projects", projectId, "messages"), orderBy("time", "desc"), limit(50));
  let first = true;
  let told = false;
  // Metadata changes too, to learn when the cloud itself has answered; they redraw nothing.
  return onSnapshot(
    q,
    { includeMetadataChanges: true },
    (snap) => {
      if (first || snap.docChanges().length > 0) {
        first = false;
        const list: ChatMessage[] = [];
        for (const d of snap.docs) {
          const data = d.data({ serverTimestamps: "estimate" });
          const m = readMessage(d.id, data);
          if (m) list.push({ ...m, chat: readChatFields(data) });
        }
        onChange(list);
      }
      if (!told && !snap.metadata.fromCache) {
        told = true;
        fresh?.();
      }
    },
    onError,
  );
}

/**
 * A chat message, or for the owner a team command for the owner's desktop to run. Both are signed with
 * this phone's key: the desktop runs a command only from its owner's sender id with a key it paired.
 */
export async function sendTeamMessage(projectId: string, text: string, asCommand: boolean): Promise<void> {
  const self = me();
  const ref = doc(collection(db(), "projects", projectId, "messages"));
  const signature = await signMessage({ projectId, messageId: ref.id, text, attachmentPath: "" });
  await setDoc(ref, {
    role: "user",
    type: "text",
    text,
    source: asCommand ? "team_command" : "team_chat",
    senderUid: self.uid,
    senderName: self.name,
    readBy: [self.uid],
    ...(signature ?? {}),
    time: serverTimestamp(),
  });
}

/** Adds this user to `readBy` of the given messages, in one batch; nothing to mark writes nothing. */
export async function markRead(projectId: string, messageIds: readonly string[]): Promise<void> {
  if (!messageIds.length) return;
  const uid = me().uid;
  const batch = writeBatch(db());
  for (const id of messageIds.slice(0, 499)) batch.update(doc(db(), "projects", projectId, "messages", id), { readBy: arrayUnion(uid) });
  await batch.commit();
}

type TeamEvent = "joined" | "removed" | "left";

/**
 * A team event in the chat. The English text is for clients that know no event; `teamEvent` and
 * `memberName` let a client say it in its own language. A member writes only as itself.
 */
function systemMessage(event: TeamEvent, memberName: string, senderUid?: string): Record<string, unknown> {
  const text = { joined: `${memberName} joined the team`, removed: `${memberName} was removed from the team`, left: `${memberName} left the team` }[event];
  return { role: "system", text, teamEvent: event, memberName, ...(senderUid ? { senderUid } : {}), time: serverTimestamp() };
}

async function addSystemMessage(projectId: string, event: TeamEvent, memberName: string, senderUid?: string): Promise<void> {
  await addDoc(collection(db(), "projects", projectId, "messages"), systemMessage(event, memberName, senderUid));
}

export function watchPendingRequests(projectId: string, onChange: (requests: JoinRequest[]) => void, onError: (e: Error) => void): Unsubscribe {
  const q = query(collection(db(), "teamJoinRequests"), where("projectId", "==", projectId), where("status", "==", "pending"));
  return onSnapshot(
    q,
    (snap) => onChange(snap.docs.map((d) => readJoinRequest(d.id, d.data())).filter((r): r is JoinRequest => r !== null)),
    onError,
  );
}

export class TeamFullError extends Error {
  constructor(readonly limit: number) {
    super(translate("team_member_limit", { max: limit }));
  }
}

/**
 * Admits one requester, checking the limit against the project as stored now, so approving several in
 * turn never takes the team past it. The project write names the approved request: the policy admits a
 * member only on that proof.
 */
export async function approveRequest(projectId: string, request: JoinRequest): Promise<void> {
  const project = await getDoc(doc(db(), "projects", projectId));
  const team = readTeam(project.data() ?? {});
  if (!team) throw new Error("This is not a team project");
  if (isTeamFull(team.members, project.get("maxMembers"))) throw new TeamFullError(team.limit);
  const name = joinerName(request);
  // One batch: the policy reads the request as approved when it weighs the new member.
  const batch = writeBatch(db());
  batch.update(doc(db(), "teamJoinRequests", request.id), { status: "approved" });
  batch.update(
    doc(db(), "projects", projectId),
    "members",
    arrayUnion(request.requesterUid),
    new FieldPath("memberNames", request.requesterUid),
    name,
    "joinRequestId",
    request.id,
  );
  await batch.commit();
  await addSystemMessage(projectId, "joined", name);
}

/** Approves the requests one after another, each checking the limit; a full team ends the round. */
export async function approveAll(projectId: string, requests: readonly JoinRequest[]): Promise<void> {
  let limit = 0;
  const outcomes = await approveInTurn(requests, async (r) => {
    try {
      await approveRequest(projectId, r);
      return "approved";
    } catch (e) {
      if (!(e instanceof TeamFullError)) throw e;
      limit = e.limit;
      return "full";
    }
  });
  if (outcomes.includes("full")) throw new TeamFullError(limit);
}

export async function rejectRequest(request: JoinRequest): Promise<void> {
  await updateDoc(doc(db(), "teamJoinRequests", request.id), { status: "rejected" });
}

export async function removeMember(projectId: string, uid: string, name: string): Promise<void> {
  await updateDoc(doc(db(), "projects", projectId), "members", arrayRemove(uid), new FieldPath("memberNames", uid), deleteField());
  await addSystemMessage(projectId, "removed", name);
}

/** Says goodbye in the chat while still a member, then takes this user's uid and name off the team. */
export async function leaveTeam(projectId: string): Promise<void> {
  const self = me();
  await addSystemMessage(projectId, "left", self.name, self.uid);
  await updateDoc(doc(db(), "projects", projectId), "members", arrayRemove(self.uid), new FieldPath("memberNames", self.uid), deleteField());
}

/** The invite behind a link's code, or null when there is none. */
export async function readInviteCode(code: string): Promise<Invite | null> {
  const snap = await getDoc(doc(db(), "teamInvites", code));
  const data = snap.data();
  return data ? readInvite(code, data) : null;
}

/** The ids of the team projects this user is a member of, followed live. */
export function watchMyTeams(onChange: (projectIds: Set<string>) => void, onError: (e: Error) => void): Unsubscribe {
  const q = query(collection(db(), "projects"), where("teamMode", "==", true), where("members", "array-contains", me().uid));
  return onSnapshot(q, (snap) => onChange(new Set(snap.docs.map((d) => d.id))), onError);
}

/** This user's join requests for one project. */
export function watchMyRequests(projectId: string, onChange: (requests: JoinRequest[]) => void, onError: (e: Error) => void): Unsubscribe {
  const q = query(collection(db(), "teamJoinRequests"), where("requesterUid", "==", me().uid), where("projectId", "==", projectId));
  return onSnapshot(
    q,
    (snap) => onChange(snap.docs.map((d) => readJoinRequest(d.id, d.data())).filter((r): r is JoinRequest => r !== null)),
    onError,
  );
}

export async function askToJoin(invite: Invite): Promise<void> {
  const self = me();
  await addDoc(collection(db(), "teamJoinRequests"), {
    projectId: invite.projectId,
    inviteCode: invite.code,
    requesterUid: self.uid,
    requesterName: self.name,
    requesterEmail: self.email,
    status: "pending",
    createdAt: serverTimestamp(),
  });
}
