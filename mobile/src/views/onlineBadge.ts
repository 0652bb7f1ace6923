// A desktop's online mark, as the desktop list, one desktop and the projects show it.
import { isOnline, type Desktop } from "../desktopsModel";
import { el } from "../dom";
import { translate } from "../i18n";

/** How often the online marks are redrawn without a new document (a desktop that stopped beating). */
export const kOnlineRedrawMs = 5_000;

export function onlineBadge(desktop: Desktop, now: number): HTMLElement {
  const online = isOnline(desktop, now);
  return el("span", { class: `badge ${online ? "online" : "offline"}`, text: translate(online ? "phone_online" : "phone_offline") });
}
