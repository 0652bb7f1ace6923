// The user's projects; a tap opens the conversation.
import { signOutPhone, watchProjects } from "../cloud";
import { el, errorText, topBar } from "../dom";
import type { Project } from "../model";
import type { Screen } from "../router";

export const projectPath = (id: string): string => `/p/${encodeURIComponent(id)}`;

function row(p: Project): HTMLElement {
  return el(
    "li",
    {},
    el(
      "a",
      { class: "project", attrs: { href: `#${projectPath(p.id)}`, "data-project": p.id } },
      el("span", { class: "name", text: p.name }),
      p.processing ? el("span", { class: "badge running", text: "Running" }) : null,
      el("span", { class: "path", text: p.path }),
    ),
  );
}

export function projectsScreen(email: string): Screen {
  const list = el("ul", { class: "projects", attrs: { id: "project-list" } });
  const status = el("p", { class: "hint", text: "Loading projects…", attrs: { id: "projects-status" } });
  const signOut = el("button", { class: "link", text: "Sign out", attrs: { id: "signout-button", type: "button" } });
  signOut.addEventListener("click", () => {
    signOutPhone().catch((e: unknown) => (status.textContent = errorText(e)));
  });
  const stop = watchProjects(
    (projects) => {
      list.replaceChildren(...projects.map(row));
      status.textContent = projects.length ? "" : "No projects yet. Add one on your desktop.";
    },
    (e) => (status.textContent = `Could not load projects: ${e.message}`),
  );
  const element = el(
    "main",
    { class: "screen" },
    topBar("Projects", null, el("a", { class: "link", text: "Desktops", attrs: { id: "desktops-link", href: "#/desktops" } }), signOut),
    el("p", { class: "account", text: email }),
    status,
    list,
  );
  return { element, dispose: stop };
}
