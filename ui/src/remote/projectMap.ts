// The project map entry of a project document. Every field is type-checked: another client may have
// written anything into the document.
import type { ProjectEntry } from "../app/pageState";
import type { DocData } from "../cloud/documents";
import { boolOr, textList, textOr, textOrNull } from "../logic/cloudValues";

const kDefaultMaxMembers = 20;

export function projectEntryOf(data: DocData, isTeamMember: boolean): ProjectEntry {
  const maxMembers = data["maxMembers"];
  const path = textOrNull(data["path"]);
  return {
    name: textOr(data["name"], ""),
    path: path === "" ? null : path,
    sessionId: textOrNull(data["sessionId"]) || null,
    teamMode: boolOr(data["teamMode"], false),
    teamOwnerUid: textOrNull(data["teamOwnerUid"]),
    members: textList(data["members"]),
    maxMembers: typeof maxMembers === "number" && Number.isInteger(maxMembers) && maxMembers > 0 ? maxMembers : kDefaultMaxMembers,
    inviteCode: textOrNull(data["inviteCode"]),
    isTeamMember,
  };
}
