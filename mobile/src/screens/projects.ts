// The user's projects; a tap opens the conversation.
import { signOutPhone, watchProjects } from "../cloud";
import { el, errorText, topBar } from "../dom";
import type { Project } from "../model";
import { translate } from "../i18n";
import type { Screen } from "../router";
import { desktopStrip } from "../views/desktopStrip";
import { pullToRefresh } from "../views/pullToRefresh";
import { teamPath } from "../views/teamChat";

export const projectPath = (id: string): string => `/p/${encodeURIComponent(id)}`;

function row(p: Project): HTMLElement {
  return el(
    "li",
    {},
    el(
      "a",
      { class: "project", attrs: { href: `#${p.team ? teamPath(p.id) : projectPath(p.id)}`, "data-project": p.id } },
      el("span", { class: "name", text: p.team ? `👥 ${p.name}` : p.name }),
      p.processing ? el("span", { class: "badge running", text: translate("phone_running") }) : null,
      el("span", { class: "path", text: p.path }),
    ),
  );
}

export function projectsScreen(email: string): Screen {
  const list = el("ul", { class: "projects", attrs: { id: "project-list" } });
  const status = el("p", { class: "hint", text: translate("phone_loading_projects"), attrs: { id: "projects-status" } });
  const signOut = el("button", { class: "link", text: translate("phone_sign_out"), attrs: { id: "signout-button", type: "button" } });
  signOut.addEventListener("click", () => {
    signOutPhone().catch((e: unknown) => (status.textContent = errorText(e)));
  });
  const listen = (fresh?: () => void, failed?: (e: Error) => void): (() => void) =>
    watchProjects(
      (projects) => {
        list.replaceChildren(...projects.map(row));
        status.textContent = projects.length ? "" : translate("phone_no_projects");
      },
      (e) => {
        status.textContent = translate("phone_projects_failed", { error: e.message });
        failed?.(e);
      },
      fresh,
    );
  let stop = listen();
  // The list lives from its listener; a pull starts the listener again, which reads it from the cloud.
  const refresh = (): Promise<void> =>
    new Promise((resolve, reject) => {
      stop();
      stop = listen(resolve, reject);
    });
  const strip = desktopStrip();
  const bar = topBar(
    translate("phone_projects"),
    null,
    el("a", { class: "link", text: "⏰", attrs: { id: "schedules-link", href: "#/schedules", title: translate("phone_sched_title"), "aria-label": translate("phone_sched_title") } }),
    el("a", { class: "link", text: translate("phone_desktops"), attrs: { id: "desktops-link", href: "#/desktops" } }),
    el("a", { class: "link", text: translate("phone_settings"), attrs: { id: "settings-link", href: "#/settings" } }),
    signOut,
  );
  bar.classList.add("title-first");
  const element = el("main", { class: "screen" });
  const pull = pullToRefresh(element, () => (document.scrollingElement?.scrollTop ?? 0) <= 0, refresh);
  element.append(
    bar,
    pull.element,
    el("p", { class: "account", text: email }),
    strip.element,
    status,
    list,
  );
  return {
    element,
    dispose: () => {
      stop();
      pull.dispose();
      strip.dispose();
    },
  };
}
