// The trusted devices list of the settings panel, redrawn from its listener, with removal.
import { sessionResources, type SessionContext } from "../app/sessionHooks";
import { watchQuery, type CloudDoc } from "../cloud/queries";
import { deleteDocument } from "../cloud/writes";
import { translate } from "../i18n";
import { millisOf } from "../logic/cloudValues";
import { showFormDialog } from "../widgets/dialog";
import { appendSystemLog } from "../view/conversation";

function deviceLabel(device: CloudDoc): string {
  const name = device.data["deviceName"];
  return typeof name === "string" && name ? name : device.id.slice(0, 8);
}

function detailLine(device: CloudDoc): string {
  const os = device.data["os"];
  const ms = millisOf(device.data["pairedAt"]);
  const date = ms !== null ? new Date(ms).toLocaleDateString() : "";
  return `${typeof os === "string" && os ? os : "?"} — ${date}`;
}

async function removeDevice(device: CloudDoc): Promise<void> {
  const name = deviceLabel(device);
  const remove = translate("settings_trusted_device_remove");
  const answer = await showFormDialog({
    title: remove,
    message: translate("settings_trusted_device_remove_confirm", { name }),
    confirmText: remove,
    cancelText: translate("dialog_cancel"),
  });
  if (answer === null) return;
  try {
    await deleteDocument(device.path);
    appendSystemLog(translate("log_device_removed", { name }));
  } catch (err) {
    console.warn("[Pairing] Removing a trusted device failed:", err);
  }
}

function deviceRow(device: CloudDoc): HTMLElement {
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
  remove.title = translate("settings_trusted_device_remove");
  remove.addEventListener("click", () => void removeDevice(device));
  row.append(text, remove);
  return row;
}

export function drawTrustedDevices(devices: CloudDoc[]): void {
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

export function startTrustedDevicesListener(ctx: SessionContext): void {
  const stop = watchQuery(
    `users/${ctx.user.uid}/trustedDevices`,
    {},
    (view) => drawTrustedDevices(view.docs),
    (err) => console.error("[Pairing] Trusted devices listen error:", err),
  );
  sessionResources.track("trustedDevicesListener", () => {
    stop();
    drawTrustedDevices([]);
  });
}
