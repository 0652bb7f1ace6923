// The update flow plugs into the page start-up: the version line and check button with the status rows,
// and the checks that start-up schedules.
import { installHooks, joinHooks } from "../app/hooks";
import { bindUpdateControls, checkForUpdate } from "./updateFlow";

joinHooks({ fillStatusRows: (config) => bindUpdateControls(config?.version ?? null) });
installHooks({ checkForUpdates: (silent) => checkForUpdate(silent) });
