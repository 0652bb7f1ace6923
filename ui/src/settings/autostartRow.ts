// Start at login: the switch shows what the operating system has registered, and a change that the
// system refuses is reported beside the switch and undone. The setting lives in the system, not in the settings object.
import { errorText } from "../host/bridge";
import { autostartIsEnabled, setAutostart } from "../host/setupCommands";
import { clearRowError, showRowError } from "./rowError";

const toggle = (): HTMLInputElement | null => document.getElementById("settings-autostart") as HTMLInputElement | null;

export async function fillAutostartSwitch(): Promise<void> {
  const box = toggle();
  if (!box) return;
  try {
    box.checked = (await autostartIsEnabled()) === true;
  } catch (err) {
    console.warn("[Settings] Start at login unknown:", errorText(err));
  }
}

export function bindAutostartSwitch(): void {
  const box = toggle();
  box?.addEventListener("change", () => {
    const wanted = box.checked;
    // One change at a time: a second click before the first answered would race it.
    box.disabled = true;
    const row = box.closest(".settings-row");
    setAutostart(wanted)
      .then(() => {
        if (row) clearRowError(row);
      })
      .catch((err: unknown) => {
        box.checked = !wanted;
        if (row) showRowError(row, "settings_autostart_failed", { error: errorText(err) });
      })
      .finally(() => {
        box.disabled = false;
      });
  });
}
