// The user's desktops, each marked online while its heartbeat is fresh; a tap opens the desktop.
import { watchDesktops } from "../desktopsCloud";
import type { Desktop } from "../desktopsModel";
import { el, topBar } from "../dom";
import { translate } from "../i18n";
import type { Screen } from "../router";
import { onlineBadge, presenceRedraw } from "../views/onlineBadge";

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
  const status = el("p", { class: "hint", text: translate("phone_loading_desktops"), attrs: { id: "desktops-status" } });
  let desktops: Desktop[] = [];
  const draw = (): void => {
    const now = Date.now();
    list.replaceChildren(...desktops.map((d) => row(d, now)));
    status.textContent = desktops.length ? "" : translate("phone_no_desktops");
    clock.drawn(desktops);
  };
  const clock = presenceRedraw(draw);
  const stop = watchDesktops(
    (found) => {
      desktops = found;
      draw();
    },
    (e) => (status.textContent = translate("phone_desktops_failed", { error: e.message })),
  );
  const element = el("main", { class: "screen" }, topBar(translate("phone_desktops"), "#/", el("span")), status, list);
  return {
    element,
    dispose: () => {
      stop();
      clock.dispose();
    },
  };
}
