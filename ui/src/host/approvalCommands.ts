// The host's side of a run's tool approvals: the answer to one permission request.
import { invoke } from "./bridge";

export interface PermissionAnswer {
  projectId: string;
  requestId: string;
  behavior: "allow" | "deny";
  /** Told to Claude with a denial. */
  message?: string;
  /** Later uses of the same tool in this run are allowed without asking. */
  allowToolForRun?: boolean;
}

/** Rejects with "No such permission request" when the run has no such open request any more. */
export const answerPermission = (answer: PermissionAnswer): Promise<boolean> =>
  invoke<boolean>("answer_permission", { ...answer });
