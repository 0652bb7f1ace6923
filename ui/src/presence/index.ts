// Desktop presence plugs into the sign-in sequence here: registration, heartbeat, remote requests,
// the model list and the claiming of older projects.
import { installHooks } from "../app/hooks";
import { claimOwnProjects } from "./claimProjects";
import { startHeartbeat } from "./heartbeatSession";
import { startModelListListener } from "./modelList";
import { bindDesktopNameField, registerDesktop } from "./registration";
import { clearStaleUpdateStatus, startUpdateRequestListener } from "./updateRequests";
import { startUsageRequestListener } from "./usageRequests";

installHooks({
  startUsageRequestListener,
  startUpdateRequestListener,
  clearStaleUpdateStatus,
  startModelListListener,
  registerDesktop,
  startHeartbeat,
  claimOwnProjects,
});
bindDesktopNameField();
