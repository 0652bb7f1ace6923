// The dashboard without a cloud, for the view walk: the page's real markup, styles, tabs, panels,
// conversation rendering and composers, with a fake host bridge and recording stand-ins for the
// actions other areas install (send, stop, project documents). Driven through window.__view.
import "../../../ui/src/styles/theme.css";
import { hooks } from "../../../ui/src/app/hooks";
import { page, publishPageObjects, resetSettings } from "../../../ui/src/app/pageState";
import { showScreen } from "../../../ui/src/app/screens";
import { setLanguage } from "../../../ui/src/i18n";
import "../../../ui/src/tabs/dashboardViews";
import { installViewActions } from "../../../ui/src/tabs/viewActions";
import { afterProjectSnapshot } from "../../../ui/src/tabs/tabBar";
import * as view from "../../../ui/src/view/conversation";
import { flushTextBlocks, textBlocksPending } from "../../../ui/src/view/assistantText";
import { appendToolBlock } from "../../../ui/src/view/toolBlock";
import { clearActivity, setActivity } from "../../../ui/src/view/activity";
import { appendActivityNote } from "../../../ui/src/view/activityLog";
import { renderTodos } from "../../../ui/src/view/todos";
import { refreshCompactBanner } from "../../../ui/src/view/compactBanner";
import { setSendButtonMode } from "../../../ui/src/composer/sendButton";
import { setupMarkdown } from "../../../ui/src/markup/markdownSetup";

const host = { calls: [], clipboardPaths: [], dialogPath: null };
(function fakeHost() {
  const finished = [];
  const bridge = {
    channelMessage: { connect: () => undefined },
    callFinished: { connect: (fn) => finished.push(fn) },
    invoke(callId, name, argsJson) {
      host.calls.push({ name, args: JSON.parse(argsJson) });
      const ok = name === "get_clipboard_file_paths" ? host.clipboardPaths : name === "dialog_open" ? host.dialogPath : null;
      setTimeout(() => finished.forEach((fn) => fn(callId, JSON.stringify({ ok }))), 0);
    },
  };
  window.qt = { webChannelTransport: {} };
  window.QWebChannel = function (_t, ready) {
    setTimeout(() => ready({ objects: { vexloBridge: bridge } }), 0);
  };
})();

const actions = { calls: [], projectCount: 0 };
const record = (name) => (...args) => {
  actions.calls.push({ name, args });
  return Promise.resolve();
};
installViewActions({
  sendFromDesktop: record("sendFromDesktop"),
  stopProject: record("stopProject"),
  compactConversation: record("compactConversation"),
  resetSession: record("resetSession"),
  clearConversation: record("clearConversation"),
  addProject: record("addProject"),
  updateProject: record("updateProject"),
  deleteProject: record("deleteProject"),
  countUserProjects: () => Promise.resolve(actions.projectCount),
});

setupMarkdown();
resetSettings();
publishPageObjects();
setLanguage("en");
hooks.bindStaticHandlers();
page.currentUser = { uid: "u1", email: "walker@example.com" };
showScreen("dashboard-section");

window.__view = {
  host,
  actions,
  view,
  flushTextBlocks,
  textBlocksPending,
  appendToolBlock,
  setActivity,
  clearActivity,
  appendActivityNote,
  renderTodos,
  refreshCompactBanner,
  setSendButtonMode,
  page,
  /** Replaces the project map, as a project snapshot would, and runs the after-snapshot update. */
  setProjects(list) {
    page.projectMap.clear();
    for (const p of list) {
      page.projectMap.set(p.id, {
        name: p.name, path: p.path ?? null, sessionId: null, teamMode: !!p.teamMode, teamOwnerUid: null,
        members: [], maxMembers: 0, inviteCode: null, isTeamMember: false,
      });
    }
    afterProjectSnapshot();
  },
  setRunning(id, running) {
    if (running) page.runningProjects.add(id);
    else page.runningProjects.delete(id);
    setSendButtonMode(running ? "stop" : "send", id);
  },
};
