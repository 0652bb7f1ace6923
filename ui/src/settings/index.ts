// The settings panel's rows: bound at page start-up, the status rows filled at page load, the controls
// filled from the loaded settings, the model choices redrawn whenever the model list or the model
// setting changes, and the usage display with its poll.
import "./settings.css";
import { installPageHooks, pageHooks } from "../app/pageHooks";
import { installSessionHooks, sessionHooks } from "../app/sessionHooks";
import { hasBridge } from "../host/bridge";
import { redrawModelToggle } from "../composer/modelToggle";
import { onModelListChanged } from "../presence/modelList";
import { bindActionRows } from "./actionRows";
import { bindAutostartSwitch, fillAutostartSwitch } from "./autostartRow";
import { bindFieldRows, fillFieldRows } from "./fieldRows";
import { bindModelSelect, rebuildModelSelect, showSelectedModel } from "./modelSelect";
import "./permissionRows";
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

const previousStaticHandlers = pageHooks.bindStaticHandlers;
const previousStatusRows = pageHooks.fillStatusRows;
installPageHooks({
  bindStaticHandlers: () => {
    previousStaticHandlers();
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
  fillStatusRows: (config) => {
    previousStatusRows(config);
    void fillSleepStatus();
    void fillFdaRow();
    if (hasBridge()) void fillWindowsPowerRow();
  },
});

const previousFill = sessionHooks.fillSettingsPanel;
const previousModelAdopted = sessionHooks.onModelAdopted;
installSessionHooks({
  startUsagePoll,
  fillSettingsPanel: (ctx, settings) => {
    previousFill(ctx, settings);
    fillFieldRows(settings);
    redrawModelChoices();
    void fillAutostartSwitch();
    void fillSignatureSwitch();
  },
  onModelAdopted: (model) => {
    previousModelAdopted(model);
    showSelectedModel();
  },
});

onModelListChanged(redrawModelChoices);
bindUsageRefresh();
