// Windows server mode: shown only where the host reports Windows. The button asks the host for the
// current mode first, so it always acts on what the system really has, not on what the row last drew.
import { errorText } from "../host/bridge";
import { configureWindowsPower, getWindowsPowerStatus, restoreWindowsPower } from "../host/powerCommands";
import { translate } from "../i18n";
import { changeRow } from "./rowError";
import { setButtonKey, showFailure, showStatus } from "./statusLine";

interface Row {
  row: HTMLElement;
  status: HTMLElement;
  button: HTMLButtonElement;
}

function rowElements(): Row | null {
  const row = document.getElementById("settings-winpower-row");
  const status = document.getElementById("winpower-status");
  const button = document.getElementById("settings-winpower-btn") as HTMLButtonElement | null;
  return row && status && button ? { row, status, button } : null;
}

function draw(el: Row, active: boolean): void {
  el.row.classList.remove("hidden");
  if (active) {
    setButtonKey(el.button, "settings_winpower_disable");
    showStatus(el.status, "● ", "settings_winpower_active", "on");
  } else {
    setButtonKey(el.button, "settings_winpower_enable");
    showStatus(el.status, "○ ", "settings_winpower_inactive", "off");
  }
}

export async function fillWindowsPowerRow(): Promise<void> {
  const el = rowElements();
  if (!el) return;
  try {
    const status = await getWindowsPowerStatus();
    if (status.isWindows === true) draw(el, status.serverModeActive === true);
  } catch (err) {
    console.warn("[Settings] get_windows_power_status failed:", errorText(err));
  }
}

async function toggleServerMode(el: Row): Promise<void> {
  const status = await getWindowsPowerStatus();
  if (status.serverModeActive === true) {
    await restoreWindowsPower();
    draw(el, false);
  } else if (window.confirm(translate("settings_winpower_confirm"))) {
    await configureWindowsPower();
    draw(el, true);
  }
}

export function bindWindowsPowerButton(): void {
  const el = rowElements();
  el?.button.addEventListener("click", () => {
    void changeRow(el.button, {
      commit: () => toggleServerMode(el),
      revert: (reason) => showFailure(el.status, reason),
      failedKey: "settings_winpower_failed",
    });
  });
}
