// The update flow plugs into the page start-up: the version line and check button with the status rows,
// and the checks that start-up schedules.
import { installPageHooks, pageHooks } from "../app/pageHooks";
import { bindUpdateControls, checkForUpdate } from "./updateFlow";

const fillOtherRows = pageHooks.fillStatusRows;
installPageHooks({
  fillStatusRows: (config) => {
    fillOtherRows(config);
    bindUpdateControls(config?.version ?? null);
  },
  checkForUpdates: (silent) => checkForUpdate(silent),
});
