// One desktop: is it online, ask it for the Claude usage or to update itself, and pair this phone.
import { requestUpdate, requestUsage, watchDesktop, watchUpdateStatus, watchUsage } from "../desktopsCloud";
import { updateStatusText, type Desktop, type UsageAnswer } from "../desktopsModel";
import { el, errorText, topBar } from "../dom";
import { currentLanguage, translate } from "../i18n";
import type { Screen } from "../router";
import { onlineBadge, presenceRedraw } from "../views/onlineBadge";
import { pairingPanel } from "../views/pairing";

function usageView(usage: UsageAnswer): HTMLElement[] {
  const rows = usage.windows.map((w) =>
    el(
      "div",
      { class: "usage-row", attrs: { "data-window": w.key } },
      el("span", { text: `${translate(w.label)}: ${w.bar.percent}%` }),
      w.resetsAt ? el("span", { class: "muted", text: translate("usage_resets_in", { time: new Date(w.resetsAt).toLocaleString(currentLanguage()) }) }) : null,
    ),
  );
  if (usage.error) rows.push(el("p", { class: "error", text: usage.error }));
  if (rows.length === 0) rows.push(el("p", { class: "hint", text: translate("usage_no_data") }));
  return rows;
}

export function desktopScreen(desktopId: string): Screen {
  const stops: (() => void)[] = [];
  let desktop: Desktop | null = null;
  const badge = el("span", { attrs: { id: "desktop-online" } });
  const info = el("p", { class: "account", attrs: { id: "desktop-info" } });
  const drawDesktop = (): void => {
    badge.replaceChildren(desktop ? onlineBadge(desktop, Date.now()) : el("span", { class: "badge offline", text: translate("phone_removed") }));
    info.textContent = desktop ? `${desktop.os} · v${desktop.version}` : "";
    clock.drawn(desktop ? [desktop] : []);
  };
  const clock = presenceRedraw(() => drawDesktop());
  const bar = topBar(translate("phone_desktop"), "#/desktops", badge);
  const title = bar.querySelector("h1");
  stops.push(
    watchDesktop(
      desktopId,
      (d) => {
        desktop = d;
        if (title && d) title.textContent = d.name;
        drawDesktop();
      },
      (e) => (info.textContent = e.message),
    ),
  );
  stops.push(() => clock.dispose());

  // Usage: the answer document is shared by all desktops; a click waits for the next answer.
  const usageBox = el("div", { class: "panel-body", attrs: { id: "usage-answer" } });
  const usageButton = el("button", { text: translate("phone_usage"), attrs: { id: "usage-button", type: "button" } });
  let lastUsageAt: number | null = null;
  let waitingForUsage = false;
  stops.push(
    watchUsage(
      (usage) => {
        if (!usage) return;
        if (waitingForUsage && usage.updatedAtMs === lastUsageAt) return;
        waitingForUsage = false;
        lastUsageAt = usage.updatedAtMs;
        usageButton.disabled = false;
        usageBox.replaceChildren(...usageView(usage));
      },
      (e) => usageBox.replaceChildren(el("p", { class: "error", text: e.message })),
    ),
  );
  usageButton.addEventListener("click", () => {
    waitingForUsage = true;
    usageButton.disabled = true;
    usageBox.replaceChildren(el("p", { class: "hint", text: translate("phone_asking_desktop") }));
    requestUsage(desktopId).catch((e: unknown) => {
      waitingForUsage = false;
      usageButton.disabled = false;
      usageBox.replaceChildren(el("p", { class: "error", text: errorText(e) }));
    });
  });

  const updateLine = el("p", { class: "hint", attrs: { id: "update-status" } });
  const updateButton = el("button", { text: translate("update_now"), attrs: { id: "update-button", type: "button" } });
  stops.push(
    watchUpdateStatus(
      desktopId,
      (s) => (updateLine.textContent = s ? updateStatusText(s, translate) : ""),
      (e) => (updateLine.textContent = e.message),
    ),
  );
  updateButton.addEventListener("click", () => {
    updateLine.textContent = translate("phone_asking_desktop");
    requestUpdate(desktopId).catch((e: unknown) => (updateLine.textContent = errorText(e)));
  });

  const pairing = pairingPanel(desktopId);
  stops.push(pairing.dispose);

  const element = el(
    "main",
    { class: "screen desktop-screen" },
    bar,
    info,
    el("section", { class: "panel" }, el("h2", { text: translate("phone_usage_title") }), usageButton, usageBox),
    el("section", { class: "panel" }, el("h2", { text: translate("phone_update_title") }), updateButton, updateLine),
    el("section", { class: "panel" }, el("h2", { text: translate("phone_pair_title") }), pairing.element),
  );
  return { element, dispose: () => stops.forEach((s) => s()) };
}
