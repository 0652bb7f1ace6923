// A team chat message as the phone shows it, and the address of a team's screens.
import "./team.css";
import { el } from "../dom";
import type { ChatMessage } from "../teamCloud";
import { chatLine, type Team } from "../teamModel";

export const teamPath = (id: string): string => `/t/${encodeURIComponent(id)}`;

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
      m.chat.command ? el("span", { class: "team-tag", text: "▶ Command" }) : m.chat.adopted ? el("span", { class: "team-tag", text: "▶ Run" }) : null,
      line.unread > 0 ? el("span", { class: "team-unread", text: String(line.unread), attrs: { title: "Members who have not read it" } }) : null,
    ),
  );
}

