// A team chat message as the phone shows it, and the address of a team's screens.
import "./team.css";
import { el } from "../dom";
import { translate } from "../i18n";
import type { ChatMessage } from "../teamCloud";
import { chatLine, type Team } from "../teamModel";

export const teamPath = (id: string): string => `/t/${encodeURIComponent(id)}`;

const kEventKeys = { joined: "team_system_joined", removed: "team_system_kicked", left: "team_system_left" } as const;

/** A team event in the reader's language; other system lines as written. */
export function teamSystemLine(m: ChatMessage): HTMLElement {
  const text = m.chat.event ? translate(kEventKeys[m.chat.event], { name: m.chat.memberName || "User" }) : m.text;
  return el("div", { class: "msg system", text, attrs: { "data-id": m.id, "data-role": "system" } });
}

export function chatBubble(m: ChatMessage, team: Team, myUid: string): HTMLElement {
  const line = chatLine(m.chat, team, myUid);
  const classes = ["msg", "team-msg", line.mine ? "mine" : "theirs", m.chat.adopted || m.chat.command ? "command" : ""];
  return el(
    "div",
    { class: classes.filter(Boolean).join(" "), attrs: { "data-id": m.id, "data-role": "user" } },
    line.sender ? el("p", { class: "team-sender", text: line.sender }, line.senderIsOwner ? el("span", { class: "team-owner-star", text: " ★" }) : null) : null,
    el("p", { class: "team-text", text: m.attachmentName ? `📎 ${m.attachmentName}${m.text ? ` ${m.text}` : ""}` : m.text }),
    el(
      "p",
      { class: "team-meta" },
      m.chat.command || m.chat.adopted ? el("span", { class: "team-tag", text: `▶ ${translate("team_command")}` }) : null,
      line.unread > 0 ? el("span", { class: "team-unread", text: String(line.unread), attrs: { title: translate("phone_team_unread") } }) : null,
    ),
  );
}

