// The team's two windows: the member list (remove, delete the team) and the pending join requests
// (approve, approve all, reject). Names and addresses come from other people's clients: they go in as
// text only.
import { page } from "../app/pageState";
import { readDoc } from "../cloud/documents";
import { watchQuery } from "../cloud/queries";
import { translate } from "../i18n";
import { isRecord, textList } from "../logic/cloudValues";
import { approveInTurn, readJoinRequest, type JoinRequest } from "../logic/teamRules";
import { me } from "./teamStore";
import { el } from "../widgets/element";

export interface TeamWindowActions {
  kick(projectId: string, uid: string, name: string): void;
  deleteTeam(projectId: string): void;
  /** Resolves with the outcome once the approval (or the full-team alert) is done. */
  approve(projectId: string, request: JoinRequest): Promise<"approved" | "full" | "failed" | "skipped">;
  reject(projectId: string, request: JoinRequest): void;
}

interface OpenWindow {
  overlay: HTMLElement;
  body: HTMLElement;
  footer: HTMLElement;
  onClose: (() => void) | null;
}

let current: OpenWindow | null = null;

export function closeTeamWindow(): void {
  if (!current) return;
  const closing = current;
  current = null;
  closing.overlay.remove();
  try {
    closing.onClose?.();
  } catch (err) {
    console.warn("[team-projects] closing the window failed:", err);
  }
}

/** Opens a window (closing any open one); a click beside it or on × closes it. */
function openTeamWindow(id: string, title: string): OpenWindow {
  closeTeamWindow();
  const overlay = el("div", { class: "dialog-overlay open team-window-overlay" });
  overlay.id = id;
  const box = el("div", { class: "dialog-box team-window" });
  box.setAttribute("role", "dialog");
  const head = el("div", { class: "team-window-head" });
  const close = el("button", { class: "team-window-close", text: "×" });
  close.setAttribute("aria-label", translate("team_close"));
  close.addEventListener("click", closeTeamWindow);
  head.append(el("div", { class: "dialog-title", text: title }), close);
  const body = el("div", { class: "team-window-body" });
  const footer = el("div", { class: "team-window-footer" });
  box.append(head, body, footer);
  overlay.appendChild(box);
  overlay.addEventListener("click", (e) => {
    if (e.target === overlay) closeTeamWindow();
  });
  document.body.appendChild(overlay);
  current = { overlay, body, footer, onClose: null };
  return current;
}

/** The member list: names from the project, the owner starred, "Remove" and "Delete Team" for the owner. */
export async function showMembers(projectId: string, actions: TeamWindowActions): Promise<void> {
  const win = openTeamWindow("team-members-window", translate("team_members_title"));
  win.body.appendChild(el("div", { class: "team-window-empty", text: translate("team_loading") }));
  // Names are read afresh: the project map keeps the member list, not the names.
  const data = await readDoc(`projects/${projectId}`).catch((err: unknown) => {
    console.error("[team-projects] reading the members failed:", err);
    return null;
  });
  const project = page.projectMap.get(projectId);
  if (current !== win || !project) return;
  const { uid, name: myName } = me();
  const isOwner = !project.isTeamMember && project.teamOwnerUid === uid;
  const names = isRecord(data?.["memberNames"]) ? data["memberNames"] : {};
  const members = data ? textList(data["members"]) : project.members;
  const rows = members.map((memberUid) => {
    const memberIsOwner = memberUid === project.teamOwnerUid;
    const stored = names[memberUid];
    const name = typeof stored === "string" && stored ? stored : memberUid === uid ? myName : memberUid;
    const row = el("div", { class: "team-member-row" });
    row.dataset["uid"] = memberUid;
    row.appendChild(el("span", { class: "team-member-avatar", text: memberIsOwner ? "★" : "👤" }));
    const text = el("div", { class: "team-member-text" });
    text.appendChild(el("div", { class: "team-member-name", text: memberUid === uid ? `${name} ${translate("team_me")}` : name }));
    if (memberIsOwner) text.appendChild(el("div", { class: "team-member-role", text: translate("team_owner") }));
    row.appendChild(text);
    if (isOwner && memberUid !== uid) {
      const remove = el("button", { class: "settings-btn team-member-remove", text: translate("team_kick") });
      remove.addEventListener("click", () => {
        closeTeamWindow();
        actions.kick(projectId, memberUid, name);
      });
      row.appendChild(remove);
    }
    return row;
  });
  win.body.replaceChildren(...rows);
  if (isOwner) {
    const del = el("button", { class: "settings-btn team-delete-btn", text: translate("team_delete_team") });
    del.addEventListener("click", () => {
      closeTeamWindow();
      actions.deleteTeam(projectId);
    });
    win.footer.appendChild(del);
  }
}

/** The pending join requests, live while the window is open. */
export function showJoinRequests(projectId: string, actions: TeamWindowActions): void {
  const win = openTeamWindow("team-requests-window", translate("team_pending_requests"));
  win.body.appendChild(el("div", { class: "team-window-empty", text: translate("team_loading") }));
  const render = (requests: JoinRequest[]): void => {
    win.footer.replaceChildren();
    if (requests.length === 0) {
      win.body.replaceChildren(el("div", { class: "team-window-empty", text: translate("team_no_requests") }));
      return;
    }
    win.body.replaceChildren(
      ...requests.map((request) => {
        const row = el("div", { class: "team-request-row" });
        row.dataset["requestId"] = request.id;
        const text = el("div", { class: "team-member-text" });
        text.append(el("div", { class: "team-member-name", text: request.requesterName || "User" }), el("div", { class: "team-member-role", text: request.requesterEmail }));
        const approve = el("button", { class: "settings-btn settings-btn-primary team-request-approve", text: translate("team_approve") });
        approve.addEventListener("click", () => {
          approve.disabled = true;
          void actions.approve(projectId, request);
        });
        const reject = el("button", { class: "settings-btn team-request-reject", text: translate("team_reject") });
        reject.addEventListener("click", () => actions.reject(projectId, request));
        row.append(text, approve, reject);
        return row;
      }),
    );
    if (requests.length > 1) {
      const all = el("button", { class: "settings-btn settings-btn-primary team-approve-all", text: translate("team_approve_all") });
      all.addEventListener("click", () => {
        all.disabled = true;
        // One after another: each approval reads the member list the previous one left.
        void approveInTurn(requests, (r) => actions.approve(projectId, r));
      });
      win.footer.appendChild(all);
    }
  };
  const stop = watchQuery(
    "teamJoinRequests",
    {
      where: [
        { field: "projectId", op: "==", value: projectId },
        { field: "status", op: "==", value: "pending" },
      ],
    },
    (view) => render(view.docs.map((d) => readJoinRequest(d.id, d.data))),
    (err) => console.error("[team-projects] join requests listener error:", err),
  );
  win.onClose = stop;
}

/** A line at the top of the open window (the full-team notice), replacing an earlier one. */
export function showTeamWindowNotice(text: string): void {
  if (!current) return;
  current.body.querySelector(".team-window-notice")?.remove();
  current.body.prepend(el("div", { class: "team-window-notice", text: text }));
}
