// The embedded cloud's write problems, as the host reports them: one line in the active project's system
// log and the cloud badge's state and tooltip, once per change.
import { onHostEvent } from "../host/bridge";
import { translate } from "../i18n";
import { cloudStorageState, CloudStorageWatch } from "../logic/cloudStorageHealth";
import { appendSystemLog } from "../view/conversation";
import { setCloudStorageProblem } from "./screens";

export function installCloudStorageNotice(): void {
  const watch = new CloudStorageWatch();
  onHostEvent((name, payload) => {
    if (name !== "cloud-storage") return;
    const state = cloudStorageState(payload);
    const change = state ? watch.note(state) : null;
    if (!change) return;
    setCloudStorageProblem(change.problemKey);
    appendSystemLog(translate(change.lineKey));
  });
}
