// Where a team invite link leads (/join/{code}): the project's name and a button that asks its owner to
// let this user in; then how the request stands, and the way into the team once it is approved.
import { el, errorText, topBar } from "../dom";
import type { Screen } from "../router";
import { askToJoin, readInviteCode, watchMyRequests, watchMyTeams } from "../teamCloud";
import type { Invite, JoinRequest } from "../teamModel";
import { teamPath } from "../views/teamChat";

export function joinScreen(code: string): Screen {
  const name = el("p", { class: "team-join-name", attrs: { id: "join-project" } });
  const owner = el("p", { class: "muted", attrs: { id: "join-owner" } });
  const state = el("p", { class: "hint", text: "Looking up the invite…", attrs: { id: "join-status" } });
  const ask = el("button", { text: "Ask to join", attrs: { id: "join-ask", type: "button", hidden: "" } });
  const open = el("a", { class: "link", text: "Open the team", attrs: { id: "join-open", hidden: "" } });
  const error = el("p", { class: "error", attrs: { id: "join-error", role: "alert" } });
  let stop: (() => void) | null = null;
  let disposed = false;

  let member = false;
  let requests: JoinRequest[] = [];
  /** Membership decides first: an approved request outlives a removal, a pending one says to wait. */
  const show = (invite: Invite): void => {
    const pending = requests.some((r) => r.status === "pending");
    const declined = !pending && requests.length > 0 && requests.every((r) => r.status === "rejected");
    ask.hidden = member || pending;
    open.hidden = !member;
    open.setAttribute("href", `#${teamPath(invite.projectId)}`);
    state.textContent = member
      ? "You are a member of this team."
      : pending
        ? "Request sent. The owner will let you in."
        : declined
          ? "The owner declined your request. You can ask again."
          : "";
  };

  readInviteCode(code)
    .then((invite) => {
      if (disposed) return;
      if (!invite) {
        state.textContent = "This invite link is not valid any more.";
        return;
      }
      name.textContent = invite.projectName || "(unnamed)";
      owner.textContent = invite.ownerName ? `Team of ${invite.ownerName}` : "";
      state.textContent = "";
      ask.hidden = false;
      ask.addEventListener("click", () => {
        ask.disabled = true;
        error.textContent = "";
        askToJoin(invite)
          .catch((e: unknown) => (error.textContent = `Could not send the request: ${errorText(e)}`))
          .finally(() => (ask.disabled = false));
      });
      const stops = [
        watchMyRequests(
          invite.projectId,
          (found) => {
            requests = found;
            show(invite);
          },
          (e) => (error.textContent = e.message),
        ),
        watchMyTeams(
          (teams) => {
            member = teams.has(invite.projectId);
            show(invite);
          },
          (e) => (error.textContent = e.message),
        ),
      ];
      stop = () => stops.forEach((s) => s());
    })
    .catch((e: unknown) => {
      if (!disposed) state.textContent = `This invite link is not valid: ${errorText(e)}`;
    });

  const element = el(
    "main",
    { class: "screen" },
    topBar("Join a team", "#/"),
    el("section", { class: "panel team-join" }, el("h2", { text: "You are invited to" }), name, owner, state, ask, open, error),
  );
  return {
    element,
    dispose: () => {
      disposed = true;
      stop?.();
    },
  };
}
