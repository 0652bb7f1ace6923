// Team chat display belongs to the teams feature; it installs these at load. Until then a team
// message shows as a plain user bubble.
import type { IncomingMessage } from "../logic/messageIntake";
import { appendUserMessage } from "../view/conversation";

export interface IntakeHooks {
  /** A chat message of a team project, restored or new. */
  showTeamMessage(projectId: string, msg: IncomingMessage, text: string, restored: boolean): void;
  /** A shown team message changed in the cloud (read marks came in): its bubble follows. */
  refreshTeamMessage(projectId: string, msg: IncomingMessage): void;
  /** The project is the active tab and new team messages arrived: mark recent ones read. */
  markTeamMessagesRead(projectId: string): void;
  /** The active project's team header after its project document changed. */
  refreshTeamHeader(projectId: string): void;
}

export const intakeHooks: IntakeHooks = {
  showTeamMessage: (projectId, _msg, text) => void appendUserMessage(text, projectId),
  refreshTeamMessage: () => undefined,
  markTeamMessagesRead: () => undefined,
  refreshTeamHeader: () => undefined,
};

export function installIntakeHooks(hooks: Partial<IntakeHooks>): void {
  Object.assign(intakeHooks, hooks);
}
