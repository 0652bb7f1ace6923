// The dashboard before the first project: what to do next, in the middle of the pane. Adding a folder
// opens the system's folder picker; only when the host has none (or it fails) does the form with a
// path field open instead. Pairing starts on the phone, so its button tells how.
import { errorText } from "../host/bridge";
import { appConfig, dialogOpen, shellOpen } from "../host/hostCommands";
import { networkInfo } from "../host/networkCommands";
import { phoneClientAddress } from "../logic/cloudOrigin";
import { productSiteUrl } from "../app/deployment";
import { page } from "../app/pageState";
import { translate } from "../i18n";
import { addProject, addProjectFolder } from "../tabs/projectList";
import { showConfirmDialog } from "../widgets/dialog";

async function pickProjectFolder(): Promise<void> {
  let chosen: string | string[] | null;
  try {
    chosen = await dialogOpen({ directory: true, multiple: false, title: translate("empty_add_project") });
  } catch (err) {
    console.warn("[dashboard] Folder picker unavailable, asking for a path:", errorText(err));
    await addProject();
    return;
  }
  const path = Array.isArray(chosen) ? chosen[0] : chosen;
  if (path) await addProjectFolder(path);
}

/** The embedded cloud's address on this network, when phones on this network are on. */
async function networkPhoneUrl(): Promise<string | null> {
  try {
    return (await networkInfo()).phones.phoneUrl;
  } catch (err) {
    console.warn("[dashboard] network facts unavailable:", errorText(err));
    return null;
  }
}

/**
 * Where the phone client is: a vexlo-cloud serves it (on this network when phones on this network are
 * on), else the product site offers the app.
 */
async function phoneAddress(): Promise<string> {
  try {
    const { cloud } = await appConfig();
    if (cloud.mode === "emulator") {
      const address = phoneClientAddress(cloud, await networkPhoneUrl());
      if (address) return address;
    }
  } catch (err) {
    console.warn("[dashboard] app config unavailable:", errorText(err));
  }
  return `${productSiteUrl()}/#download`;
}

async function explainPairing(): Promise<void> {
  const address = await phoneAddress();
  const open = await showConfirmDialog(translate("empty_pair_steps", { address, email: page.currentUser?.email ?? "" }), {
    title: translate("empty_pair_phone"),
    confirmText: translate("empty_open_phone_client"),
    cancelText: translate("pairing_close"),
  });
  if (open) shellOpen(address).catch((err: unknown) => console.warn("[dashboard] Could not open the phone client:", errorText(err)));
}

export function bindEmptyDashboard(): void {
  document.getElementById("empty-add-project")?.addEventListener("click", () => void pickProjectFolder());
  document.getElementById("empty-pair-phone")?.addEventListener("click", () => void explainPairing());
}
