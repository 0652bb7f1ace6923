// Where a team invite link leads (/join/{code}): the project's name and a button that asks its owner to
// let this user in; then how the request stands, and the way into the team once it is approved.
import { el, errorText, topBar } from "../dom";
import { translate } from "../i18n";
import type { Screen } from "../router";
import { askToJoin, readInviteCode, watchMyRequests, watchMyTeams } from "../teamCloud";
import type { Invite, JoinRequest } from "../teamModel";
import { teamPath } from "../views/teamChat";

export function joinScreen(code: string): Screen {
  const name = el("p", { class: "team-join-name", attrs: { id: "join-project" } });
  const state = el("p", { class: "hint", text: translate("phone_join_looking"), attrs: { id: "join-status" } });
  const ask = el("button", { text: translate("phone_join_ask"), attrs: { id: "join-ask", type: "button", hidden: "" } });
  const open = el("a", { class: "link", text: translate("phone_join_open"), attrs: { id: "join-open", hidden: "" } });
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
      ? translate("phone_join_member")
      : pending
        ? translate("phone_join_pending")
        : declined
          ? translate("phone_join_declined")
          : "";
  };

  readInviteCode(code)
    .then((invite) => {
      if (disposed) return;
      if (!invite) {
        state.textContent = translate("phone_join_invalid");
        return;
      }
      name.textContent = invite.projectName || "(unnamed)";
      state.textContent = "";
      ask.hidden = false;
      ask.addEventListener("click", () => {
        ask.disabled = true;
        error.textContent = "";
        askToJoin(invite)
          .catch((e: unknown) => (error.textContent = translate("phone_join_failed", { error: errorText(e) })))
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
      if (!disposed) state.textContent = `${translate("phone_join_invalid")} (${errorText(e)})`;
    });

  const element = el(
    "main",
    { class: "screen" },
    topBar(translate("phone_join_title"), "#/"),
    el("section", { class: "panel team-join" }, el("h2", { text: translate("phone_join_invited") }), name, state, ask, open, error),
  );
  return {
    element,
    dispose: () => {
      disposed = true;
      stop?.();
    },
  };
}
