// The phone client: reads the hosted cloud settings, starts Firebase, and routes between the screens.
// A new screen is one module in screens/ and one `add` below.
import "./style.css";
import { loadHostedSettings, onUser, startCloud, type PhoneUser } from "./cloud";
import { el, errorText } from "./dom";
import { startLanguage, translate } from "./i18n";
import { registerShell } from "./install";
import { Router } from "./router";
import { conversationScreen } from "./screens/conversation";
import { desktopScreen } from "./screens/desktop";
import { desktopsScreen } from "./screens/desktops";
import { pinsScreen } from "./screens/pins";
import { projectsScreen } from "./screens/projects";
import { settingsScreen } from "./screens/settings";
import { signInScreen } from "./screens/signIn";
import { joinScreen } from "./screens/join";
import { schedulesScreen } from "./screens/schedules";
import { teamScreen } from "./screens/team";
import { teamMembersScreen } from "./screens/teamMembers";

async function boot(root: HTMLElement): Promise<void> {
  startLanguage();
  registerShell();
  startCloud(await loadHostedSettings());
  let user: PhoneUser | null = null;
  let known = false;
  const router = new Router(root, () => {
    if (!known) return () => ({ element: el("p", { class: "boot", text: translate("phone_loading") }), dispose: () => undefined });
    return user ? null : signInScreen;
  })
    .add("/", () => projectsScreen(user?.email ?? ""))
    .add("/p/:projectId", ({ projectId }) => conversationScreen(projectId ?? ""))
    .add("/p/:projectId/pins", ({ projectId }) => pinsScreen(projectId ?? ""))
    .add("/desktops", () => desktopsScreen())
    .add("/d/:desktopId", ({ desktopId }) => desktopScreen(desktopId ?? ""))
    // A new language shows at once: the screen is built again in it.
    .add("/settings", () => settingsScreen(() => router.render()))
    .add("/t/:projectId", ({ projectId }) => teamScreen(projectId ?? ""))
    .add("/t/:projectId/members", ({ projectId }) => teamMembersScreen(projectId ?? ""))
    .add("/join/:code", ({ code }) => joinScreen(code ?? ""))
    .add("/schedules", () => schedulesScreen());
  router.start("/");
  onUser((u) => {
    const changed = !known || u?.uid !== user?.uid;
    known = true;
    user = u;
    if (changed) router.render();
  });
}

const root = document.getElementById("app");
if (root) {
  boot(root).catch((e: unknown) => root.replaceChildren(el("p", { class: "error", text: errorText(e) })));
}
