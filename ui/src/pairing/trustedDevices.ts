// The trusted devices list of the settings panel: the devices this desktop paired itself, as the host
// keeps them (the cloud's trustedDevices list is only what phones display, and anyone signed in to the
// account can write it). Removing one removes both records.
import type { SessionContext } from "../app/hooks";
import { sessionResources } from "../app/sessionResources";
import { deleteDocument } from "../cloud/writes";
import { errorText } from "../host/bridge";
import { listPairedDevices, removePairedDevice, type PairedDevice } from "../host/trustCommands";
import { translate } from "../i18n";
import { showFormDialog } from "../widgets/dialog";
import { appendSystemLog } from "../view/conversation";

/** The signed-in user's id while a session runs; the cloud record lives under it. */
let sessionUid: string | null = null;

function deviceLabel(device: PairedDevice): string {
  return device.name || device.id.slice(0, 8);
}

function detailLine(device: PairedDevice): string {
  const date = device.pairedAt > 0 ? new Date(device.pairedAt).toLocaleDateString() : "";
  return `${device.os || "?"} — ${date} — ${device.fingerprint}`;
}

async function removeDevice(device: PairedDevice): Promise<void> {
  const name = deviceLabel(device);
  const answer = await showFormDialog({
    title: translate("settings_trusted_device_remove"),
    message: translate("settings_trusted_device_remove_confirm", { name }),
    confirmText: translate("action_remove_device"),
    cancelText: translate("dialog_cancel"),
    danger: true,
  });
  if (answer === null) return;
  try {
    await removePairedDevice(device.id);
    appendSystemLog(translate("log_device_removed", { name }));
  } catch (err) {
    appendSystemLog(translate("log_error", { error: errorText(err) }));
    return;
  } finally {
    void refreshTrustedDevices();
  }
  if (sessionUid) await deleteDocument(`users/${sessionUid}/trustedDevices/${device.id}`).catch(() => undefined);
}

function deviceRow(device: PairedDevice): HTMLElement {
  const row = document.createElement("div");
  row.className = "trusted-device";
  row.dataset["deviceId"] = device.id;
  const text = document.createElement("div");
  text.className = "trusted-device-text";
  const name = document.createElement("div");
  name.className = "trusted-device-name";
  name.textContent = deviceLabel(device);
  const detail = document.createElement("div");
  detail.className = "trusted-device-detail";
  detail.textContent = detailLine(device);
  text.append(name, detail);
  const remove = document.createElement("button");
  remove.className = "trusted-device-remove";
  remove.textContent = "✕";
  remove.setAttribute("data-i18n-title", "action_remove_device");
  remove.setAttribute("data-i18n-aria-label", "action_remove_device");
  remove.title = translate("action_remove_device");
  remove.setAttribute("aria-label", remove.title);
  remove.addEventListener("click", () => void removeDevice(device));
  row.append(text, remove);
  return row;
}

export function drawTrustedDevices(devices: PairedDevice[]): void {
  const list = document.getElementById("settings-trusted-devices-list");
  if (!list) return;
  if (devices.length === 0) {
    const empty = document.createElement("div");
    empty.className = "trusted-devices-empty";
    empty.setAttribute("data-i18n", "settings_trusted_devices_empty");
    empty.textContent = translate("settings_trusted_devices_empty");
    list.replaceChildren(empty);
    return;
  }
  list.replaceChildren(...devices.map(deviceRow));
}

/** Redraws the list from the host (after a pairing, a removal, or at sign-in). */
export async function refreshTrustedDevices(): Promise<void> {
  try {
    drawTrustedDevices(await listPairedDevices());
  } catch (err) {
    console.error("[Pairing] Reading the paired devices failed:", errorText(err));
  }
}

export function startTrustedDevicesListener(ctx: SessionContext): void {
  sessionUid = ctx.user.uid;
  void refreshTrustedDevices();
  sessionResources.track("trustedDevicesListener", () => {
    sessionUid = null;
    drawTrustedDevices([]);
  });
}
