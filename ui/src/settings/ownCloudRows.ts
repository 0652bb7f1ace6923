// Settings → a cloud of the user's own: the address of a vexlo-cloud elsewhere (a home server, a small
// rented machine) and the SHA-256 fingerprint its certificate is trusted by, remembered by the host for
// the next start; or back to the cloud inside this desktop. The page cannot move its sign-in and
// listeners to another cloud while it runs, so the choice says it applies at the next start and offers
// the restart.
import { errorText } from "../host/bridge";
import { restartProgram } from "../host/hostCommands";
import { setOwnCloud, type NetworkInfo } from "../host/networkCommands";
import { translate } from "../i18n";
import { element } from "./networkDom";
import { clearRowError, showRowError } from "./rowError";

function input(id: string, placeholderKey: string): HTMLInputElement {
  const box = element("input");
  box.id = id;
  box.type = "text";
  box.spellcheck = false;
  box.autocomplete = "off";
  box.dataset["i18nPlaceholder"] = placeholderKey;
  box.placeholder = translate(placeholderKey);
  return box;
}

/** The rows, built once into the network section. */
export function ownCloudRows(): HTMLElement[] {
  const text = element("div", "settings-row-text");
  text.append(element("div", "settings-row-label", "network_own_cloud"), element("div", "settings-hint", "network_own_cloud_desc"));
  const inUse = element("div", "settings-status network-cloud-in-use");
  text.append(inUse);
  const head = element("div", "settings-row");
  head.append(text);

  const url = input("settings-own-cloud-url", "network_own_cloud_url_placeholder");
  const urlLabel = element("label", "settings-hint", "network_own_cloud_url");
  urlLabel.htmlFor = url.id;
  const pin = input("settings-own-cloud-fingerprint", "network_own_cloud_fingerprint_placeholder");
  const pinLabel = element("label", "settings-hint", "network_own_cloud_fingerprint");
  pinLabel.htmlFor = pin.id;
  const save = element("button", "settings-btn", "network_own_cloud_save");
  save.id = "settings-own-cloud-save";
  const embedded = element("button", "settings-btn", "network_own_cloud_embedded");
  embedded.id = "settings-own-cloud-embedded";
  const buttons = element("div", "network-cloud-buttons");
  buttons.append(save, embedded);
  const form = element("div", "network-cloud-form");
  form.append(urlLabel, url, pinLabel, pin, buttons);

  const pending = element("div", "settings-row network-cloud-pending hidden");
  const restart = element("button", "settings-btn settings-btn-primary", "network_restart_now");
  restart.id = "settings-own-cloud-restart";
  pending.append(element("span", "settings-hint", "network_applies_next_start"), restart);

  const choose = (wantedUrl: string, wantedPin: string): void => {
    save.disabled = true;
    embedded.disabled = true;
    setOwnCloud(wantedUrl, wantedPin)
      .then((info) => {
        clearRowError(buttons);
        fillOwnCloudRows(info);
      })
      .catch((err: unknown) => showRowError(buttons, "network_own_cloud_failed", { error: errorText(err) }))
      .finally(() => {
        save.disabled = false;
        embedded.disabled = false;
      });
  };
  save.addEventListener("click", () => choose(url.value.trim(), pin.value.trim()));
  embedded.addEventListener("click", () => choose("", ""));
  restart.addEventListener("click", () => {
    restartProgram().catch((err: unknown) => showRowError(pending, "network_own_cloud_failed", { error: errorText(err) }));
  });
  return [head, form, pending];
}

const sameChoice = (a: NetworkInfo["cloud"]["inUse"], b: NetworkInfo["cloud"]["inUse"]): boolean =>
  (a?.url ?? "") === (b?.url ?? "") && (a?.fingerprint ?? "") === (b?.fingerprint ?? "");

export function fillOwnCloudRows(info: NetworkInfo): void {
  const inUse = document.querySelector(".network-cloud-in-use");
  if (inUse) {
    const current = info.cloud.inUse;
    inUse.textContent = current
      ? translate(current.fingerprint ? "network_cloud_in_use_pinned" : "network_cloud_in_use", { url: current.url })
      : translate("network_cloud_in_use_embedded");
  }
  const url = document.getElementById("settings-own-cloud-url") as HTMLInputElement | null;
  const pin = document.getElementById("settings-own-cloud-fingerprint") as HTMLInputElement | null;
  const remembered = info.cloud.remembered;
  // Fill the fields from what is remembered, but never over what the person is typing.
  if (url && document.activeElement !== url) url.value = remembered?.url ?? "";
  if (pin && document.activeElement !== pin) pin.value = remembered?.fingerprint ?? "";
  // The command line's cloud is for this start only; the remembered choice waits for a start without it.
  const differs = info.cloud.fromCommandLine ? remembered !== null : !sameChoice(info.cloud.inUse, remembered);
  document.querySelector(".network-cloud-pending")?.classList.toggle("hidden", !differs);
}
