// Team projects on the desktop: conversion and invites from the settings list, the team bar, the
// member and join-request windows, leaving, and team chat in the conversation. Loading this module
// installs its hooks into the tabs, the message intake and the session.
import { page } from "../app/pageState";
import { productSiteUrl } from "../app/deployment";
import { installHooks } from "../app/hooks";
import { sessionResources } from "../app/sessionResources";
import { errorText } from "../host/bridge";
import { appConfig } from "../host/hostCommands";
import { translate } from "../i18n";
import { phoneClientAddress } from "../logic/cloudOrigin";
import { inviteLink, type JoinRequest, type ApprovalOutcome } from "../logic/teamRules";
import { installIntakeHooks } from "../remote/intakeHooks";
import { renderProjectList } from "../tabs/projectList";
import { installViewActions } from "../tabs/viewActions";
import { appendSystemLog } from "../view/conversation";
import { showConfirmDialog, showFormDialog } from "../widgets/dialog";
import { refreshTeamUnread, showTeamMessage } from "./teamChat";
import { refreshTeamHeader, stopTeamHeader, type TeamHeaderActions } from "./teamHeader";
import * as store from "./teamStore";
import { closeTeamWindow, showJoinRequests, showMembers, showTeamWindowNotice, type TeamWindowActions } from "./teamWindows";
import "./teams.css";

const id8 = (projectId: string): string => projectId.slice(0, 8);

async function convertToTeamMode(projectId: string): Promise<void> {
  const project = page.projectMap.get(projectId);
  if (!project || project.teamMode || project.isTeamMember) return;
  const answer = await showFormDialog({
    title: translate("team_mode_convert"),
    message: translate("team_mode_warning"),
    confirmText: translate("team_mode_confirm"),
    cancelText: translate("dialog_cancel"),
  });
  if (answer === null) return;
  try {
    await store.convertProject(projectId, project.name);
    appendSystemLog(translate("log_team_converted", { name: project.name }), projectId);
    renderProjectList();
  } catch (err) {
    console.error("convertToTeamMode error:", err);
    appendSystemLog(translate("log_team_convert_failed", { message: errorText(err) }), projectId);
  }
}

/** Where a phone joins: the site's join page, or the phone client the embedded cloud serves. */
async function joinBase(): Promise<string> {
  try {
    const { cloud } = await appConfig();
    const client = cloud.mode === "emulator" ? phoneClientAddress(cloud, null) : null;
    if (client) return `${client}#/join`;
  } catch (err) {
    console.warn("[team-projects] app config unavailable:", errorText(err));
  }
  return `${productSiteUrl()}/join`;
}

async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    const field = document.createElement("textarea");
    field.value = text;
    field.setAttribute("readonly", "");
    field.style.position = "fixed";
    field.style.opacity = "0";
    document.body.appendChild(field);
    field.select();
    try {
      // The old copy command is the one way left when the clipboard interface is refused.
      return document.execCommand("copy");
    } catch {
      return false;
    } finally {
      field.remove();
    }
  }
}

async function inviteToTeam(projectId: string): Promise<void> {
  const code = page.projectMap.get(projectId)?.inviteCode;
  if (!code) {
    appendSystemLog(translate("log_team_no_invite_code"), projectId);
    return;
  }
  const link = inviteLink(await joinBase(), code);
  const copied = await copyText(link);
  await showFormDialog({
    title: translate("team_invite"),
    message: `${translate(copied ? "team_invite_link_copied" : "team_invite_link_created")}\n${link}`,
    cancelText: translate("dialog_cancel"),
    confirmText: translate("dialog_confirm"),
  });
}

async function approve(projectId: string, request: JoinRequest): Promise<ApprovalOutcome> {
  try {
    const outcome = await store.approveRequest(projectId, request);
    if (outcome === "full") {
      const max = page.projectMap.get(projectId)?.maxMembers ?? 0;
      const text = translate("team_member_limit", { max });
      showTeamWindowNotice(text);
      appendSystemLog(text, projectId);
    }
    return outcome;
  } catch (err) {
    console.error("approveRequest error:", err);
    return "failed";
  }
}

function reject(_projectId: string, request: JoinRequest): void {
  store.rejectRequest(request.id).catch((err: unknown) => console.error("rejectRequest error:", err));
}

async function kick(projectId: string, uid: string, name: string): Promise<void> {
  const ok = await showConfirmDialog(translate("team_kick_confirm", { name }), {
    title: translate("team_kick"),
    confirmText: translate("team_kick"),
    cancelText: translate("dialog_cancel"),
    danger: true,
  });
  if (!ok) return;
  try {
    await store.removeMember(projectId, uid, name);
  } catch (err) {
    console.error("kickTeamMember error:", err);
  }
}

async function deleteTeam(projectId: string): Promise<void> {
  const ok = await showConfirmDialog(translate("team_delete_confirm"), {
    title: translate("team_delete_team"),
    confirmText: translate("team_delete_team"),
    cancelText: translate("dialog_cancel"),
    danger: true,
  });
  if (!ok) return;
  try {
    await store.deleteTeam(projectId, page.projectMap.get(projectId)?.inviteCode ?? null);
    appendSystemLog(translate("log_team_deleted"));
  } catch (err) {
    console.error("deleteTeamProject error:", err);
  }
}

async function leave(projectId: string): Promise<void> {
  const answer = await showFormDialog({
    title: translate("team_leave"),
    message: translate("team_leave_confirm"),
    cancelText: translate("dialog_cancel"),
    confirmText: translate("team_leave"),
    danger: true,
  });
  if (answer === null) return;
  try {
    await store.leaveTeam(projectId);
  } catch (err) {
    console.error("leaveTeam error:", err);
  }
}

function markTeamMessagesRead(projectId: string): void {
  const project = page.projectMap.get(projectId);
  if (!project?.teamMode || !page.currentUser) return;
  store.markRead(projectId).then(
    (count) => {
      if (count > 0) console.info(`[team-projects] ${id8(projectId)} marked ${count} read`);
    },
    (err: unknown) => console.error("markTeamMessagesAsRead error:", err),
  );
}

const windowActions: TeamWindowActions = {
  kick: (projectId, uid, name) => void kick(projectId, uid, name),
  deleteTeam: (projectId) => void deleteTeam(projectId),
  approve,
  reject,
};

const headerActions: TeamHeaderActions = {
  showMembers: (projectId) => void showMembers(projectId, windowActions),
  showRequests: (projectId) => showJoinRequests(projectId, windowActions),
  invite: (projectId) => void inviteToTeam(projectId),
};

let leaveBound = false;

function bindTeamHeaderHandlers(): void {
  if (!leaveBound) {
    leaveBound = true;
    document.getElementById("team-leave-btn")?.addEventListener("click", () => {
      const projectId = window.vexloActiveProjectId;
      if (projectId && page.projectMap.get(projectId)?.isTeamMember) void leave(projectId);
    });
    document.addEventListener("visibilitychange", () => {
      const projectId = window.vexloActiveProjectId;
      if (document.visibilityState === "visible" && projectId) markTeamMessagesRead(projectId);
    });
  }
  sessionResources.track("teamListeners", () => {
    stopTeamHeader();
    closeTeamWindow();
  });
}

installHooks({ bindTeamHeaderHandlers });
installViewActions({
  onProjectActivated: (projectId) => {
    refreshTeamHeader(projectId, headerActions);
    markTeamMessagesRead(projectId);
  },
  convertToTeamMode,
  inviteToTeam,
});
installIntakeHooks({
  showTeamMessage: (projectId, msg, text) => showTeamMessage(projectId, msg, text),
  refreshTeamMessage: (projectId, msg) => refreshTeamUnread(projectId, msg),
  markTeamMessagesRead,
  refreshTeamHeader: (projectId) => refreshTeamHeader(projectId, headerActions),
});
