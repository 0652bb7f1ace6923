// Start at login: the switch shows what the operating system has registered, and a change that the
// system refuses is reported beside the switch and undone. The setting lives in the system, not in the settings object.
import { errorText } from "../host/bridge";
import { autostartIsEnabled, setAutostart } from "../host/setupCommands";
import { changeRow } from "./rowError";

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
    void changeRow(box, {
      commit: () => setAutostart(wanted),
      revert: () => (box.checked = !wanted),
      failedKey: "settings_autostart_failed",
    });
  });
}
