// A team's members. The owner sees the invite link, the pending join requests (Approve, Reject, Approve
// all) and can remove a member; a member can leave the team.
import { inviteLink, joinerName } from "../../../ui/src/logic/teamRules";
import { el, errorText, topBar } from "../dom";
import { translate } from "../i18n";
import type { Screen } from "../router";
import {
  approveAll,
  approveRequest,
  leaveTeam,
  me,
  rejectRequest,
  removeMember,
  watchPendingRequests,
  watchTeamProject,
  type TeamProject,
} from "../teamCloud";
import { memberRows, type JoinRequest } from "../teamModel";
import { teamPath } from "../views/teamChat";

export function teamMembersScreen(projectId: string): Screen {
  const self = me();
  const back = `#${teamPath(projectId)}`;
  const bar = topBar(translate("team_members_title"), back);
  const status = el("p", { class: "hint", text: translate("phone_loading"), attrs: { id: "members-status" } });
  const error = el("p", { class: "error", attrs: { id: "members-error", role: "alert" } });
  const members = el("ul", { class: "team-list", attrs: { id: "team-members" } });
  const invite = el("section", { class: "panel", attrs: { id: "team-invite", hidden: "" } });
  const requestsPanel = el("section", { class: "panel", attrs: { id: "team-requests", hidden: "" } });
  const leave = el("button", { class: "danger", text: translate("team_leave"), attrs: { id: "team-leave", type: "button", hidden: "" } });

  let project: TeamProject | null = null;
  let stopRequests: (() => void) | null = null;
  let busy = false;

  /** One owner action at a time; its failure shows above the lists. */
  const act = (work: () => Promise<void>): void => {
    if (busy) return;
    busy = true;
    error.textContent = "";
    work()
      .catch((e: unknown) => (error.textContent = errorText(e)))
      .finally(() => (busy = false));
  };

  const drawRequests = (requests: JoinRequest[]): void => {
    requestsPanel.hidden = false;
    const rows = requests.map((r) => {
      const approve = el("button", { text: translate("team_approve"), attrs: { type: "button", "data-action": "approve" } });
      const reject = el("button", { class: "secondary", text: translate("team_reject"), attrs: { type: "button", "data-action": "reject" } });
      approve.addEventListener("click", () => act(() => approveRequest(projectId, r)));
      reject.addEventListener("click", () => act(() => rejectRequest(r)));
      return el(
        "li",
        { class: "team-request", attrs: { "data-uid": r.requesterUid } },
        el("span", { class: "name", text: joinerName(r) }),
        el("span", { class: "muted", text: r.requesterEmail }),
        el("span", { class: "team-actions" }, approve, reject),
      );
    });
    const all = el("button", { text: translate("team_approve_all"), attrs: { id: "team-approve-all", type: "button" } });
    all.addEventListener("click", () => act(() => approveAll(projectId, requests)));
    requestsPanel.replaceChildren(
      el("h2", { text: translate("team_pending_requests") }),
      requests.length ? el("ul", { class: "team-list" }, ...rows) : el("p", { class: "muted", text: translate("team_no_requests") }),
      requests.length > 1 ? all : "",
    );
  };

  const draw = (): void => {
    const team = project?.team;
    if (!project || !team) {
      status.textContent = translate(project ? "phone_team_gone" : "phone_team_not_member");
      members.replaceChildren();
      invite.hidden = requestsPanel.hidden = leave.hidden = true;
      return;
    }
    status.textContent = translate("phone_team_member_count", { count: team.members.length, max: team.limit });
    const owner = team.ownerUid === self.uid;
    members.replaceChildren(
      ...memberRows(team, self.uid, self.name).map((row) => {
        const remove = owner && !row.owner ? el("button", { class: "secondary", text: translate("team_kick"), attrs: { type: "button" } }) : null;
        remove?.addEventListener("click", () => {
          if (confirm(translate("team_kick_confirm", { name: row.name }))) act(() => removeMember(projectId, row.uid, row.name));
        });
        return el(
          "li",
          { class: "team-member", attrs: { "data-uid": row.uid } },
          el("span", { class: "team-avatar", text: row.owner ? "★" : "👤" }),
          el("span", { class: "name", text: row.me ? `${row.name} ${translate("team_me")}` : row.name }),
          row.owner ? el("span", { class: "muted", text: translate("team_owner") }) : null,
          remove,
        );
      }),
    );
    leave.hidden = owner;
    invite.hidden = !owner || !team.inviteCode;
    if (owner && team.inviteCode) {
      const link = inviteLink(`${location.origin}/join`, team.inviteCode);
      const copy = el("button", { class: "secondary", text: translate("phone_team_copy"), attrs: { type: "button" } });
      copy.addEventListener("click", () => {
        navigator.clipboard.writeText(link).then(
          () => (copy.textContent = translate("phone_team_copied")),
          () => (copy.textContent = translate("phone_team_copy_failed")),
        );
      });
      invite.replaceChildren(el("h2", { text: translate("team_invite") }), el("p", { class: "team-link", text: link, attrs: { id: "team-invite-link" } }), copy);
    }
    if (owner && !stopRequests) {
      stopRequests = watchPendingRequests(projectId, drawRequests, (e) => (error.textContent = translate("phone_requests_failed", { error: e.message })));
    }
  };

  leave.addEventListener("click", () => {
    if (!confirm(translate("team_leave_confirm"))) return;
    act(async () => {
      await leaveTeam(projectId);
      location.hash = "/";
    });
  });

  const stopProject = watchTeamProject(
    projectId,
    (p) => {
      project = p;
      draw();
    },
    () => {
      project = null;
      draw();
    },
  );

  const element = el(
    "main",
    { class: "screen team-members" },
    bar,
    status,
    error,
    el("section", { class: "panel" }, el("h2", { text: translate("team_members_btn") }), members, leave),
    requestsPanel,
    invite,
  );
  return {
    element,
    dispose: () => {
      stopRequests?.();
      stopProject();
    },
  };
}
