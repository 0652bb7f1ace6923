// The switch for phone apps that cannot sign: on (the default), a phone message runs only when a device
// paired with this desktop signed it. The setting lives with the host beside the paired devices, not in
// the cloud settings, which anyone signed in to the account could change.
import { errorText, hasBridge } from "../host/bridge";
import { getSignatureRequirement, setSignatureRequirement } from "../host/trustCommands";
import { translate } from "../i18n";
import { changeRow } from "./rowError";

const kSwitchId = "settings-require-signatures";

const toggle = (): HTMLInputElement | null => document.getElementById(kSwitchId) as HTMLInputElement | null;

function text(className: string, key: string): HTMLElement {
  const div = document.createElement("div");
  div.className = className;
  div.setAttribute("data-i18n", key);
  div.textContent = translate(key);
  return div;
}

/** The row sits under the trusted devices list; built here so the list's section stays one place. */
function buildRow(): HTMLInputElement | null {
  const list = document.getElementById("settings-trusted-devices-list");
  if (!list?.parentElement) return null;
  const row = document.createElement("div");
  row.className = "settings-row";
  const label = document.createElement("div");
  label.className = "settings-row-text";
  const title = text("settings-row-label", "settings_require_signatures");
  title.id = `${kSwitchId}-label`;
  label.append(title, text("settings-hint signature-row-hint", "settings_require_signatures_desc"));
  const sw = document.createElement("label");
  sw.className = "onboarding-switch";
  const box = document.createElement("input");
  box.id = kSwitchId;
  box.type = "checkbox";
  box.checked = true;
  box.setAttribute("aria-labelledby", title.id);
  const slider = document.createElement("span");
  slider.className = "onboarding-slider";
  sw.append(box, slider);
  row.append(label, sw);
  list.parentElement.insertBefore(row, list);
  return box;
}

export async function fillSignatureSwitch(): Promise<void> {
  const box = toggle();
  if (!box || !hasBridge()) return;
  try {
    box.checked = (await getSignatureRequirement()).required;
  } catch (err) {
    console.warn("[Settings] Signature requirement unknown:", errorText(err));
  }
}

export function bindSignatureSwitch(): void {
  const box = toggle() ?? buildRow();
  box?.addEventListener("change", () => {
    const wanted = box.checked;
    void changeRow(box, {
      commit: () => setSignatureRequirement(wanted),
      revert: () => (box.checked = !wanted),
      failedKey: "settings_require_signatures_failed",
    });
  });
}
