// Status rows of the System section filled at page load: idle sleep prevention, and the Full Disk
// Access row, which only macOS shows. Texts that name a Mac are swapped for plain ones elsewhere.
import { errorText } from "../host/bridge";
import { getSystemInfo } from "../host/hostCommands";
import { getSleepStatus, openFdaSettings } from "../host/setupCommands";
import { translate } from "../i18n";
import { changeRow } from "./rowError";
import { showStatus } from "./statusLine";

let osAnswer: Promise<string | null> | null = null;

/** The host's operating system, asked once; null when the host does not say. */
function hostOs(): Promise<string | null> {
  osAnswer ??= getSystemInfo().then(
    (info) => (typeof info.os === "string" ? info.os : null),
    () => null,
  );
  return osAnswer;
}

/** The sleep texts for the host's system: the macOS ones name the Mac. */
function sleepKeys(os: string | null): { desc: string; active: string } {
  return os === "macos"
    ? { desc: "settings_sleep_prevention_desc", active: "sleep_status_active" }
    : { desc: "settings_sleep_prevention_desc_other", active: "sleep_status_active_other" };
}

export async function fillSleepStatus(): Promise<void> {
  const line = document.getElementById("sleep-status");
  if (!line) return;
  const keys = sleepKeys(await hostOs());
  const desc = document.getElementById("settings-sleep-desc");
  if (desc) showStatusText(desc, keys.desc);
  try {
    const { active } = await getSleepStatus();
    if (active === true) showStatus(line, "● ", keys.active, "on");
    else showStatus(line, "○ ", "sleep_status_inactive", "off");
  } catch {
    line.replaceChildren();
  }
}

function showStatusText(el: HTMLElement, key: string): void {
  el.setAttribute("data-i18n", key);
  el.textContent = translate(key);
}

export async function fillFdaRow(): Promise<void> {
  const row = document.getElementById("settings-fda-row");
  if (!row) return;
  row.classList.toggle("hidden", (await hostOs()) !== "macos");
}

export function bindFdaButton(): void {
  const button = document.getElementById("settings-fda-btn") as HTMLButtonElement | null;
  button?.addEventListener("click", () => {
    void changeRow(button, {
      commit: () =>
        openFdaSettings().catch((err: unknown) => {
          console.warn("[Settings] open_fda_settings failed:", errorText(err));
          throw err;
        }),
      revert: () => undefined,
      failedKey: "settings_fda_failed",
    });
  });
}
