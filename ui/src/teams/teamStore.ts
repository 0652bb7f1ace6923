// The cloud side of team projects: conversion with a fresh invite, approvals, removal, leaving,
// deletion, read marks and adoption. Every write names only what the access policy lets this user
// change; the desktop checks the member limit itself before each approval, and the cloud again.
import { page } from "../app/pageState";
import { readDoc, serverTime } from "../cloud/documents";
import { runQuery } from "../cloud/queries";
import {
  addDocument,
  arrayRemoveOf,
  arrayUnionOf,
  commitInBatches,
  createDocumentOnce,
  deleteDocument,
  fieldDeletion,
  updateDocument,
  type BatchOp,
} from "../cloud/writes";
import { translate } from "../i18n";
import { appendSystemMessage } from "../view/conversation";
import { textList } from "../logic/cloudValues";
import {
  claimInviteCode,
  deleteInPages,
  isTeamFull,
  joinerName,
  kConvertedMaxMembers,
  messagesToMarkRead,
  kReadMarkWindow,
  teamDisplayName,
  type ApprovalOutcome,
  type JoinRequest,
} from "../logic/teamRules";

export type TeamEvent = "joined" | "removed" | "left";

const kEventKeys: Record<TeamEvent, string> = {
  joined: "team_system_joined",
  removed: "team_system_kicked",
  left: "team_system_left",
};

/** The signed-in user's uid and team name; throws when nobody is signed in. */
export function me(): { uid: string; name: string } {
  const user = page.currentUser;
  if (!user) throw new Error("Not signed in");
  return { uid: user.uid, name: teamDisplayName(user.displayName, user.email) };
}

const projectPath = (projectId: string): string => `projects/${projectId}`;
const messagesPath = (projectId: string): string => `projects/${projectId}/messages`;

/** A team system line; phones localise it from `teamEvent` and `memberName`. */
export async function addSystemMessage(projectId: string, event: TeamEvent, name: string): Promise<void> {
  const text = translate(kEventKeys[event], { name });
  await addDocument(messagesPath(projectId), {
    role: "system",
    text,
    teamEvent: event,
    memberName: name,
    senderUid: me().uid,
    time: serverTime(),
  });
  // This desktop's own write comes back from the listener before its time is set, and is not shown then.
  appendSystemMessage(text, projectId);
}

function randomBytes(count: number): Uint8Array {
  return crypto.getRandomValues(new Uint8Array(count));
}

/**
 * Makes the project a team project led by the user. The invite is created only under a code no invite
 * holds yet (a transaction), so another team's link never comes to point at this project.
 */
export async function convertProject(projectId: string, projectName: string): Promise<string> {
  const { uid, name } = me();
  const code = await claimInviteCode(randomBytes, (candidate) =>
    createDocumentOnce(`teamInvites/${candidate}`, {
      projectId,
      ownerUid: uid,
      createdAt: serverTime(),
      type: "link",
      // The joiner is not a member yet and cannot read the project; the join page shows this name.
      projectName,
    }),
  );
  if (code === null) throw new Error("no free invite code");
  try {
    await updateDocument(projectPath(projectId), {
      teamMode: true,
      teamOwnerUid: uid,
      members: [uid],
      memberNames: { [uid]: name },
      maxMembers: kConvertedMaxMembers,
      inviteCode: code,
    });
  } catch (err) {
    // No invite may lead to a project that did not become a team.
    await deleteDocument(`teamInvites/${code}`).catch((cleanup: unknown) => console.warn("[team-projects] invite left behind:", cleanup));
    throw err;
  }
  return code;
}

/**
 * Approves one join request after reading the project as it stands: the member limit is checked
 * against the stored member list, not the one last shown. The request's status and the new member go
 * in one batch (the policy admits a member only by an approved request the write names).
 */
export async function approveRequest(projectId: string, request: JoinRequest): Promise<ApprovalOutcome> {
  const data = await readDoc(projectPath(projectId));
  if (!data) return "failed";
  const members = textList(data["members"]);
  if (members.includes(request.requesterUid)) {
    await updateDocument(`teamJoinRequests/${request.id}`, { status: "approved" });
    return "skipped";
  }
  if (isTeamFull(members, data["maxMembers"])) return "full";
  const name = joinerName(request);
  await commitInBatches([
    { kind: "update", path: `teamJoinRequests/${request.id}`, fields: { status: "approved" } },
    {
      kind: "update",
      path: projectPath(projectId),
      fields: { members: arrayUnionOf(request.requesterUid), [`memberNames.${request.requesterUid}`]: name, joinRequestId: request.id },
    },
  ]);
  await addSystemMessage(projectId, "joined", name);
  return "approved";
}

export async function rejectRequest(requestId: string): Promise<void> {
  await updateDocument(`teamJoinRequests/${requestId}`, { status: "rejected" });
}

export async function removeMember(projectId: string, uid: string, name: string): Promise<void> {
  await updateDocument(projectPath(projectId), { members: arrayRemoveOf(uid), [`memberNames.${uid}`]: fieldDeletion() });
  await addSystemMessage(projectId, "removed", name);
}

/** The leaving member says so first: once out of the team, they may no longer write into it. */
export async function leaveTeam(projectId: string): Promise<void> {
  const { uid, name } = me();
  await addSystemMessage(projectId, "left", name);
  await updateDocument(projectPath(projectId), { members: arrayRemoveOf(uid), [`memberNames.${uid}`]: fieldDeletion() });
}

async function deleteCollection(path: string): Promise<number[]> {
  return deleteInPages(
    async (size) => (await runQuery(path, { limit: size })).map((d) => d.path),
    (paths) => commitInBatches(paths.map((p): BatchOp => ({ kind: "delete", path: p }))),
  );
}

/**
 * Deletes the team: its conversation, pins, history and member settings page by page, its invite and
 * join requests, then the project. Schedules and the folder's shared pins stay.
 */
export async function deleteTeam(projectId: string, inviteCode: string | null): Promise<void> {
  for (const sub of ["messages", "pins", "history", "memberSettings"]) {
    const pages = await deleteCollection(`${projectPath(projectId)}/${sub}`);
    if (pages.length > 0) console.info(`[team-projects] deleted ${sub} in pages of ${pages.join(", ")}`);
  }
  // Invites cannot be listed (the code is the secret); the project names its own.
  if (inviteCode) {
    const invite = await readDoc(`teamInvites/${inviteCode}`).catch(() => null);
    if (invite && invite["projectId"] === projectId) await commitInBatches([{ kind: "delete", path: `teamInvites/${inviteCode}` }]);
  }
  const requests = await runQuery("teamJoinRequests", { where: [{ field: "projectId", op: "==", value: projectId }] });
  await commitInBatches(requests.map((r): BatchOp => ({ kind: "delete", path: r.path })));
  await commitInBatches([{ kind: "delete", path: projectPath(projectId) }]);
}

/** Adds the user to `readBy` of the newest user messages that lack it, in one batch. */
export async function markRead(projectId: string): Promise<number> {
  const { uid } = me();
  const docs = await runQuery(messagesPath(projectId), {
    where: [{ field: "role", op: "==", value: "user" }],
    orderBy: { field: "time", direction: "desc" },
    limit: kReadMarkWindow,
  });
  const ids = messagesToMarkRead(
    docs.map((d) => ({ id: d.id, readBy: textList(d.data["readBy"]) })),
    uid,
  );
  if (ids.length === 0) return 0;
  await commitInBatches(ids.map((id): BatchOp => ({ kind: "update", path: `${messagesPath(projectId)}/${id}`, fields: { readBy: arrayUnionOf(uid) } })));
  return ids.length;
}

export async function markAdopted(projectId: string, messageId: string): Promise<void> {
  await updateDocument(`${messagesPath(projectId)}/${messageId}`, { adoptedAsCommand: true });
}
