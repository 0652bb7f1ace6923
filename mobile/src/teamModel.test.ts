import assert from "node:assert/strict";
import { test } from "node:test";
import { chatLine, memberRows, readChatFields, readInvite, readJoinRequest, readTeam } from "./teamModel";

const teamDoc = {
  teamMode: true,
  userId: "own",
  teamOwnerUid: "own",
  members: ["own", "ann", "bob"],
  memberNames: { own: "Olga", ann: "Ann", bob: 7 },
  maxMembers: 10,
  inviteCode: "AB23CD",
};

test("team model: a project's team fields, each of the wrong type read as absent", () => {
  assert.equal(readTeam({ ...teamDoc, teamMode: "true" }), null, "only a true teamMode makes a team");
  const team = readTeam(teamDoc);
  assert.deepEqual(team?.memberNames, { own: "Olga", ann: "Ann" });
  assert.equal(team?.limit, 10);
  const odd = readTeam({ teamMode: true, userId: "own", members: ["own", "own", 3, "ann"], memberNames: ["x"], maxMembers: "50" });
  assert.deepEqual(odd, { ownerUid: "own", members: ["own", "ann"], memberNames: {}, limit: 20, inviteCode: "" });
});

test("team model: members list the owner first, mark the user, and fall back to the uid", () => {
  const team = readTeam({ ...teamDoc, members: ["bob", "own", "ann"] });
  assert.ok(team);
  assert.deepEqual(
    memberRows(team, "bob", "Bobby").map((r) => [r.name, r.owner, r.me]),
    [
      ["Olga", true, false],
      ["Bobby", false, true],
      ["Ann", false, false],
    ],
  );
  assert.equal(memberRows(team, "ann", "Ann")[1]?.name, "bob", "another member without a name shows as the uid");
});

test("team model: how a chat message shows for the owner and for a member", () => {
  const team = readTeam(teamDoc);
  assert.ok(team);
  const cases: { name: string; data: Record<string, unknown>; viewer: string; sender: string; owner: boolean; mine: boolean; unread: number }[] = [
    { name: "a member's message, to the owner", data: { senderUid: "ann", senderName: "Ann", readBy: ["ann"] }, viewer: "own", sender: "Ann", owner: false, mine: false, unread: 2 },
    { name: "the owner's message, to a member", data: { senderUid: "own", senderName: "Olga", readBy: ["own", "ann"] }, viewer: "ann", sender: "Olga", owner: true, mine: false, unread: 1 },
    { name: "a desktop message without a sender is the owner's", data: { source: "desktop" }, viewer: "ann", sender: "Olga", owner: true, mine: false, unread: 3 },
    { name: "the user's own", data: { senderUid: "ann", senderName: "Ann", readBy: ["ann", "own", "bob"] }, viewer: "ann", sender: "", owner: false, mine: true, unread: 0 },
    { name: "a name missing everywhere", data: { senderUid: "zed" }, viewer: "own", sender: "User", owner: false, mine: false, unread: 3 },
    { name: "readBy of the wrong type", data: { senderUid: "bob", senderName: "B", readBy: "bob" }, viewer: "own", sender: "B", owner: false, mine: false, unread: 3 },
  ];
  for (const c of cases) {
    const line = chatLine(readChatFields(c.data), team, c.viewer);
    assert.deepEqual([line.sender, line.senderIsOwner, line.mine, line.unread], [c.sender, c.owner, c.mine, c.unread], c.name);
  }
  assert.equal(readChatFields({ source: "team_command", adoptedAsCommand: "yes" }).adopted, false);
  assert.equal(readChatFields({ source: "team_command" }).command, true);
});

test("team model: invites and join requests need their ids and a known status", () => {
  assert.equal(readInvite("C", { ownerUid: "o" }), null);
  assert.deepEqual(readInvite("C", { projectId: "p", projectName: 5 }), { code: "C", projectId: "p", projectName: "" });
  assert.equal(readJoinRequest("r", { requesterUid: "u", status: "maybe" }), null);
  assert.equal(readJoinRequest("r", { status: "pending" }), null);
  assert.equal(readJoinRequest("r", { requesterUid: "u", status: "approved", projectId: "p" })?.status, "approved");
});
