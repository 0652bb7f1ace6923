// The cloud bridge of the page: project intake, the prompt pipeline, directives and pins. Loading this
// module installs its session hook and the actions the tabs and composers call.
import { installHooks } from "../app/hooks";
import { installViewActions } from "../tabs/viewActions";
import { clearConversation, compactConversation, resetSession } from "./conversationActions";
import { sendFromDesktop } from "./desktopSend";
import { stopProject } from "./pipeline";
import { renderPinsSheet } from "./pinsSheet";
import { addProject, countUserProjects, updateProject } from "./projectDocuments";
import { deleteProjectDocument, startProjectListeners } from "./projectListeners";
import { installQuitHandler } from "./quit";
import { startUploadExpiry } from "./uploadExpiry";

export { clearConversation, compactConversation, resetSession } from "./conversationActions";
export { sendFromDesktop } from "./desktopSend";
export { listenToProject, resubscribeAll } from "./messageListener";
export { isProjectRunning, queuePrompt, stopProject } from "./pipeline";
export { deletePin } from "./pinStore";
export { startProjectListeners } from "./projectListeners";
export { installIntakeHooks } from "./intakeHooks";
export { installNoticeFacility } from "./completionNotice";
export { trimOldMessages } from "./trimming";

installHooks({ startProjectListeners, startUploadExpiry });
installQuitHandler();
installViewActions({
  sendFromDesktop,
  stopProject,
  compactConversation,
  resetSession,
  clearConversation,
  countUserProjects,
  addProject,
  updateProject,
  deleteProject: deleteProjectDocument,
  showPins: renderPinsSheet,
});
