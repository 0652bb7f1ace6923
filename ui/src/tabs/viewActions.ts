// What the tabs, panels and composers ask other areas to do: run-side actions (send, stop, compact,
// reset, clear), project documents, pins and team pieces. The areas that own them install their
// functions at load; until then the actions report that they are unavailable.
import type { ProjectEntry } from "../app/pageState";
import type { StagedFile } from "../view/panelParts";

export type { StagedFile };

export interface NewProject {
  name: string;
  path: string;
}

export interface ViewActions {
  /** The desktop send: shows the bubble, writes the message document and queues the prompt. */
  sendFromDesktop(projectId: string, text: string, attachment: StagedFile | null): Promise<void>;
  stopProject(projectId: string): void | Promise<void>;
  compactConversation(projectId: string): void | Promise<void>;
  resetSession(projectId: string): void | Promise<void>;
  clearConversation(projectId: string): void | Promise<void>;
  /** Number of project documents of the user over all desktops. */
  countUserProjects(uid: string): Promise<number>;
  /** Creates a project document for this desktop (userId, desktopId, createdAt added by the store). */
  addProject(project: NewProject): Promise<void>;
  updateProject(projectId: string, project: NewProject): Promise<void>;
  /** Ends the project's listeners, drops its project map entry and deletes its document. */
  deleteProject(projectId: string): Promise<void>;
  /** Fills a pins sheet with the project's pins and shows it, or hides it when there are none. */
  showPins(projectId: string, sheet: HTMLElement, badge: HTMLElement | null): void;
  /** Team pieces of activation: refresh the team bar and mark recent team messages read. */
  onProjectActivated(projectId: string, entry: ProjectEntry): void;
  convertToTeamMode(projectId: string): void | Promise<void>;
  inviteToTeam(projectId: string): void | Promise<void>;
}

const unavailable = (what: string) => (): Promise<never> => Promise.reject(`${what} is not available`);
const noop = (): void => undefined;

export const viewActions: ViewActions = {
  sendFromDesktop: unavailable("Sending"),
  stopProject: noop,
  compactConversation: noop,
  resetSession: noop,
  clearConversation: noop,
  countUserProjects: unavailable("Counting projects"),
  addProject: unavailable("Adding projects"),
  updateProject: unavailable("Editing projects"),
  deleteProject: unavailable("Deleting projects"),
  showPins: (_projectId, sheet) => sheet.classList.add("hidden"),
  onProjectActivated: noop,
  convertToTeamMode: noop,
  inviteToTeam: noop,
};

export function installViewActions(actions: Partial<ViewActions>): void {
  Object.assign(viewActions, actions);
}
