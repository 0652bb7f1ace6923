// A desktop's online mark, as the desktop list, one desktop and the projects show it: "Online", or
// for a desktop gone quiet how long ago it was last seen, kept true as time passes.
import { isOnline, lastSeen, nextPresenceChange, type Desktop } from "../desktopsModel";
import { el } from "../dom";
import { translate } from "../i18n";

export function onlineBadge(desktop: Desktop, now: number): HTMLElement {
  if (isOnline(desktop, now)) return el("span", { class: "badge online", text: translate("phone_online") });
  const seen = lastSeen(desktop, now);
  return el("span", { class: "badge offline", text: seen ? translate(seen.key, { count: seen.count }) : translate("phone_offline") });
}

/**
 * Redraws the marks when time alone changes one: a desktop whose beats stopped goes offline, an
 * offline one's "last seen" moves on. One timer, set for the next such moment after each draw; none
 * while no mark can change by itself (no desktop, or none ever seen). A new document redraws anyway.
 */
export function presenceRedraw(redraw: () => void): { drawn(desktops: readonly Desktop[]): void; dispose(): void } {
  let timer = 0;
  return {
    drawn(desktops) {
      window.clearTimeout(timer);
      timer = 0;
      const now = Date.now();
      const next = nextPresenceChange(desktops, now);
      if (next !== null) timer = window.setTimeout(redraw, Math.max(0, next - now));
    },
    dispose() {
      window.clearTimeout(timer);
    },
  };
}
