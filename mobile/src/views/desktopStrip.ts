// Above the projects: each desktop with its online mark (a tap opens it) and the last usage any
// desktop reported, so a glance tells whether a prompt sent now will run.
import { watchDesktops, watchUsage } from "../desktopsCloud";
import type { Desktop, UsageAnswer } from "../desktopsModel";
import { el } from "../dom";
import { translate } from "../i18n";
import { onlineBadge, presenceRedraw } from "./onlineBadge";

export function desktopStrip(): { element: HTMLElement; dispose: () => void } {
  const desktops = el("div", { class: "desktop-strip", attrs: { id: "desktop-strip" } });
  const usage = el("p", { class: "muted usage-line", attrs: { id: "usage-line" } });
  let found: Desktop[] = [];
  const draw = (): void => {
    const now = Date.now();
    desktops.replaceChildren(
      ...found.map((d) =>
        el("a", { class: "desktop-chip", attrs: { href: `#/d/${encodeURIComponent(d.id)}`, "data-desktop": d.id } }, el("span", { text: d.name }), onlineBadge(d, now)),
      ),
    );
    clock.drawn(found);
  };
  const clock = presenceRedraw(draw);
  const showUsage = (answer: UsageAnswer | null): void => {
    const parts = (answer?.windows ?? []).map((w) => `${translate(w.label)} ${w.bar.percent}%`);
    usage.textContent = parts.length ? `${translate("phone_usage_title")}: ${parts.join(" · ")}` : "";
  };
  const stops = [
    watchDesktops(
      (list) => {
        found = list;
        draw();
      },
      () => undefined,
    ),
    watchUsage(showUsage, () => undefined),
  ];
  return {
    element: el("section", { class: "desktop-summary", attrs: { "aria-label": translate("phone_desktops") } }, desktops, usage),
    dispose: () => {
      clock.dispose();
      for (const stop of stops) stop();
    },
  };
}
