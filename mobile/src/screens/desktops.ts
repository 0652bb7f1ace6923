// The user's desktops, each marked online while its heartbeat is fresh; a tap opens the desktop.
import { watchDesktops } from "../desktopsCloud";
import type { Desktop } from "../desktopsModel";
import { el, topBar } from "../dom";
import type { Screen } from "../router";
import { kOnlineRedrawMs, onlineBadge } from "../views/onlineBadge";

export const desktopPath = (id: string): string => `/d/${encodeURIComponent(id)}`;
function row(d: Desktop, now: number): HTMLElement {
  return el(
    "li",
    {},
    el(
      "a",
      { class: "project desktop", attrs: { href: `#${desktopPath(d.id)}`, "data-desktop": d.id } },
      el("span", { class: "name", text: d.name }),
      onlineBadge(d, now),
      el("span", { class: "path", text: `${d.os} · v${d.version}` }),
    ),
  );
}

export function desktopsScreen(): Screen {
  const list = el("ul", { class: "projects", attrs: { id: "desktop-list" } });
  const status = el("p", { class: "hint", text: "Loading desktops…", attrs: { id: "desktops-status" } });
  let desktops: Desktop[] = [];
  const draw = (): void => {
    const now = Date.now();
    list.replaceChildren(...desktops.map((d) => row(d, now)));
    status.textContent = desktops.length ? "" : "No desktops yet. Sign in on your computer.";
  };
  const stop = watchDesktops(
    (found) => {
      desktops = found;
      draw();
    },
    (e) => (status.textContent = `Could not load desktops: ${e.message}`),
  );
  const timer = window.setInterval(draw, kOnlineRedrawMs);
  const element = el("main", { class: "screen" }, topBar("Desktops", "#/", el("span")), status, list);
  return {
    element,
    dispose: () => {
      stop();
      window.clearInterval(timer);
    },
  };
}
