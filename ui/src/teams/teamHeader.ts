// The team bar above the active project's conversation: member count and members button for everyone
// in the team; for the owner also join requests (with a live count of pending ones), invite and the
// notice that chat does not run.
import { page } from "../app/pageState";
import { watchQuery } from "../cloud/queries";
import { translate } from "../i18n";
import { me } from "./teamStore";

export interface TeamHeaderActions {
  showMembers(projectId: string): void;
  showRequests(projectId: string): void;
  invite(projectId: string): void;
}

/** The owner's pending-request count listener, kept while the same project stays in the bar. */
let pending: { projectId: string; stop: () => void } | null = null;

function stopPendingCount(): void {
  pending?.stop();
  pending = null;
}

function button(id: string, className: string, text: string, onClick: () => void): HTMLButtonElement {
  const b = document.createElement("button");
  b.id = id;
  b.className = className;
  b.textContent = text;
  b.addEventListener("click", onClick);
  return b;
}

function watchPendingCount(projectId: string, badge: () => HTMLElement | null): void {
  if (pending?.projectId === projectId) return;
  stopPendingCount();
  const stop = watchQuery(
    "teamJoinRequests",
    {
      where: [
        { field: "projectId", op: "==", value: projectId },
        { field: "status", op: "==", value: "pending" },
      ],
    },
    (view) => showCount(badge(), view.docs.length),
    (err) => console.error("[team-projects] pending requests listener error:", err),
  );
  pending = { projectId, stop };
}

let lastPendingCount = 0;

function showCount(badge: HTMLElement | null, count: number): void {
  lastPendingCount = count;
  if (!badge) return;
  badge.textContent = String(count);
  badge.classList.toggle("hidden", count === 0);
}

/** Redraws the bar for the project when it is the active tab. */
export function refreshTeamHeader(projectId: string, actions: TeamHeaderActions): void {
  if (window.vexloActiveProjectId !== projectId) return;
  const bar = document.getElementById("team-header-bar");
  const notice = document.getElementById("team-chat-notice");
  const project = page.projectMap.get(projectId);
  if (!bar || !notice) return;
  if (!project?.teamMode || !page.currentUser) {
    bar.classList.add("hidden");
    notice.classList.add("hidden");
    bar.replaceChildren();
    stopPendingCount();
    return;
  }
  const isOwner = !project.isTeamMember && project.teamOwnerUid === me().uid;
  const count = document.createElement("span");
  count.className = "team-member-count";
  count.textContent = translate("team_member_count", { count: project.members.length });
  const parts: HTMLElement[] = [count, button("team-members-btn", "team-header-btn", `👥 ${translate("team_members_btn")}`, () => actions.showMembers(projectId))];
  if (isOwner) {
    const requests = button("team-requests-btn", "team-header-btn", `📥 ${translate("team_requests_btn")}`, () => actions.showRequests(projectId));
    const badge = document.createElement("span");
    badge.id = "team-requests-badge";
    badge.className = "team-requests-badge hidden";
    requests.appendChild(badge);
    parts.push(requests, button("team-invite-btn", "team-header-btn", `✉ ${translate("team_invite")}`, () => actions.invite(projectId)));
    if (pending?.projectId === projectId) showCount(badge, lastPendingCount);
  }
  bar.replaceChildren(...parts);
  bar.classList.remove("hidden");
  notice.classList.toggle("hidden", !isOwner);
  if (isOwner) watchPendingCount(projectId, () => document.getElementById("team-requests-badge"));
  else stopPendingCount();
}

export function stopTeamHeader(): void {
  stopPendingCount();
}
