// Status rows of the System section filled at page load: idle sleep prevention, and the Full Disk
// Access row, which only macOS shows.
import { errorText } from "../host/bridge";
import { getSystemInfo } from "../host/hostCommands";
import { getSleepStatus, openFdaSettings } from "../host/setupCommands";
import { showStatus } from "./statusLine";

export async function fillSleepStatus(): Promise<void> {
  const line = document.getElementById("sleep-status");
  if (!line) return;
  try {
    const { active } = await getSleepStatus();
    if (active === true) showStatus(line, "● ", "sleep_status_active", "on");
    else showStatus(line, "○ ", "sleep_status_inactive", "off");
  } catch {
    line.replaceChildren();
  }
}

export async function fillFdaRow(): Promise<void> {
  const row = document.getElementById("settings-fda-row");
  if (!row) return;
  try {
    row.classList.toggle("hidden", (await getSystemInfo()).os !== "macos");
  } catch {
    row.classList.add("hidden");
  }
}

export function bindFdaButton(): void {
  document.getElementById("settings-fda-btn")?.addEventListener("click", () => {
    openFdaSettings().catch((err: unknown) => console.warn("[Settings] open_fda_settings failed:", errorText(err)));
  });
}
