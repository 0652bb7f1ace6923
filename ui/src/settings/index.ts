// The settings panel's rows: bound at page start-up, the status rows filled at page load, the controls
// filled from the loaded settings, the model choices redrawn whenever the model list or the model
// setting changes, and the usage display with its poll.
import "./settings.css";
import { installHooks, joinHooks } from "../app/hooks";
import { hasBridge } from "../host/bridge";
import { redrawModelToggle } from "../composer/modelToggle";
import { onModelListChanged } from "../presence/modelList";
import { bindActionRows } from "./actionRows";
import { bindAutostartSwitch, fillAutostartSwitch } from "./autostartRow";
import { bindFieldRows, fillFieldRows } from "./fieldRows";
import { bindModelSelect, rebuildModelSelect, showSelectedModel } from "./modelSelect";
import "./permissionRows";
import "./phonesSection";
import { bindQuickToggleList, drawQuickToggleList } from "./quickToggleList";
import { watchSettingsSaves } from "./saveFailures";
import { bindSignatureSwitch, fillSignatureSwitch } from "./signatureRow";
import { bindFdaButton, fillFdaRow, fillSleepStatus } from "./statusRows";
import { bindUsageRefresh, startUsagePoll } from "./usagePanel";
import { bindWindowsPowerButton, fillWindowsPowerRow } from "./windowsPowerRow";

function redrawModelChoices(): void {
  rebuildModelSelect();
  drawQuickToggleList();
  redrawModelToggle();
}

joinHooks({
  bindStaticHandlers: () => {
    bindModelSelect();
    bindQuickToggleList();
    bindFieldRows();
    bindAutostartSwitch();
    bindSignatureSwitch();
    bindFdaButton();
    bindWindowsPowerButton();
    bindActionRows();
    watchSettingsSaves();
    rebuildModelSelect();
    drawQuickToggleList();
  },
  fillStatusRows: () => {
    void fillSleepStatus();
    void fillFdaRow();
    if (hasBridge()) void fillWindowsPowerRow();
  },
});

installHooks({ startUsagePoll });
joinHooks({
  fillSettingsPanel: (_ctx, settings) => {
    fillFieldRows(settings);
    redrawModelChoices();
    void fillAutostartSwitch();
    void fillSignatureSwitch();
  },
  onModelAdopted: () => showSelectedModel(),
});

onModelListChanged(redrawModelChoices);
bindUsageRefresh();
