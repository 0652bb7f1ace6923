// Run events beyond the answer itself: permission requests and their outcome, retries, rate limits
// and the cost. Called for every event before the answer's own handling.
import { endRunApprovals, onPermissionRequest, onPermissionResolved } from "./approvals";
import { endRunVisibility, onCost, onProgress, onRateLimit, onRetry } from "./runVisibility";

export function noteRunEvent(projectId: string, event: Record<string, unknown>): void {
  switch (event["type"]) {
    case "permission_request":
      onPermissionRequest(projectId, event);
      break;
    case "permission_resolved":
      onPermissionResolved(projectId, event);
      break;
    case "retry":
      onRetry(projectId, event);
      break;
    case "rate_limit":
      onRateLimit(projectId, event);
      break;
    case "result":
    case "cost":
      onCost(projectId, event);
      break;
    case "text":
    case "tool_use":
      onProgress(projectId);
      break;
    default:
      break;
  }
}

/** The run is over: open requests close, their documents go, and the run's notes are forgotten. */
export function endRunNotes(projectId: string): void {
  void endRunApprovals(projectId);
  endRunVisibility(projectId);
}
