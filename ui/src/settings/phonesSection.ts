// Settings → "Phones on this network": the switch opens the embedded cloud to this network over TLS
// (remembered by the host; the cloud starts again at once with it), and while it is open the section
// shows what a phone needs: the phone client's address and its QR code, the local authority's
// fingerprint and where to get it, and how iOS and Android are told to trust it once.
import "./network.css";
import { joinHooks } from "../app/hooks";
import { errorText, hasBridge } from "../host/bridge";
import { networkInfo, setPhonesOnNetwork, type NetworkInfo } from "../host/networkCommands";
import { applyTranslations, translate } from "../i18n";
import { shellOpen } from "../host/hostCommands";
import { fillOwnCloudRows, ownCloudRows } from "./ownCloudRows";
import { qrCodeSvg } from "./qrCode";
import { element } from "./networkDom";
import { changeRow, clearRowError, showRowError } from "./rowError";

const kSectionId = "settings-network-section";
const kSwitchId = "settings-phones-network";

function steps(titleKey: string, keys: string[]): HTMLElement[] {
  const list = element("ol", "network-steps");
  for (const key of keys) list.append(element("li", "", key));
  return [element("div", "network-steps-title", titleKey), list];
}

function buildSection(section: HTMLElement): void {
  const toggle = element("input");
  toggle.type = "checkbox";
  toggle.id = kSwitchId;
  const slider = element("label", "onboarding-switch");
  slider.append(toggle, element("span", "onboarding-slider"));
  const label = element("label", "settings-row-label", "network_phones");
  label.htmlFor = kSwitchId;
  const text = element("div", "settings-row-text");
  text.append(label, element("div", "settings-hint", "network_phones_desc"));
  const row = element("div", "settings-row network-phones-row");
  row.append(text, slider);

  const details = element("div", "network-details hidden");
  details.id = "network-phone-details";
  const address = element("div", "network-value network-phone-url");
  const qr = element("div", "network-qr-holder");
  const fingerprint = element("div", "network-value network-fingerprint");
  const authority = element("a", "network-value network-authority-link");
  authority.href = "#";
  authority.addEventListener("click", (event) => {
    event.preventDefault();
    const url = authority.dataset["url"];
    if (url) shellOpen(url).catch((err: unknown) => console.warn("[Settings] Could not open the certificate link:", errorText(err)));
  });
  details.append(
    element("div", "settings-hint", "network_phone_scan"),
    qr,
    address,
    element("div", "settings-row-label", "network_authority_title"),
    element("div", "settings-hint", "network_authority_desc"),
    authority,
    element("div", "settings-hint", "network_fingerprint_label"),
    fingerprint,
    ...steps("network_ios_title", ["network_ios_step1", "network_ios_step2", "network_ios_step3"]),
    ...steps("network_android_title", ["network_android_step1", "network_android_step2"]),
  );
  const waiting = element("div", "settings-hint network-waiting hidden", "network_no_address");
  section.append(element("div", "settings-section-title", "network_section_title"), row, waiting, details, ...ownCloudRows());

  toggle.addEventListener("change", () => {
    const wanted = toggle.checked;
    // The cloud starts again for each change, and the page's connections with it.
    let info: NetworkInfo | null = null;
    void changeRow(toggle, {
      commit: async () => {
        info = await setPhonesOnNetwork(wanted);
      },
      revert: () => {
        toggle.checked = !wanted;
      },
      failedKey: "network_phones_failed",
    }).then(() => {
      if (info) showNetwork(info);
    });
  });
}

function showNetwork(info: NetworkInfo): void {
  const section = document.getElementById(kSectionId);
  if (!section) return;
  const toggle = document.getElementById(kSwitchId) as HTMLInputElement | null;
  const row = section.querySelector(".network-phones-row");
  const details = section.querySelector<HTMLElement>("#network-phone-details");
  const waiting = section.querySelector<HTMLElement>(".network-waiting");
  if (!toggle || !row || !details || !waiting) return;
  section.classList.toggle("hidden", info.mode === "firebase");
  const phones = info.phones;
  toggle.checked = phones.available ? phones.enabled : phones.remembered;
  toggle.disabled = !phones.available;
  if (info.error) {
    showRowError(row, "network_settings_unreadable", { error: info.error });
  } else if (phones.error) {
    showRowError(row, "network_phones_failed", { error: phones.error });
  } else if (!phones.available && info.mode === "own") {
    showRowError(row, "network_phones_own_cloud", {});
  } else {
    clearRowError(row);
  }
  const open = phones.available && phones.enabled;
  waiting.classList.toggle("hidden", !open || phones.listening);
  details.classList.toggle("hidden", !open || !phones.phoneUrl);
  if (open && phones.phoneUrl) {
    const url = phones.phoneUrl;
    const holder = details.querySelector(".network-qr-holder");
    const qr = qrCodeSvg(url, translate("network_phone_scan"));
    qr.classList.add("network-qr");
    holder?.replaceChildren(qr);
    setText(details, ".network-phone-url", url);
    setText(details, ".network-fingerprint", phones.fingerprint ?? "");
    const link = details.querySelector<HTMLAnchorElement>(".network-authority-link");
    if (link) {
      link.dataset["url"] = phones.authorityUrl ?? "";
      link.textContent = phones.authorityUrl ?? phones.authorityFile ?? "";
    }
  }
  fillOwnCloudRows(info);
  applyTranslations(section);
}

function setText(root: ParentNode, selector: string, text: string): void {
  const el = root.querySelector(selector);
  if (el) el.textContent = text;
}

export async function fillPhonesSection(): Promise<void> {
  try {
    showNetwork(await networkInfo());
  } catch (err) {
    // A host without these commands (a build on a Firebase project answers them) has no section.
    console.warn("[Settings] Network facts unavailable:", errorText(err));
    document.getElementById(kSectionId)?.classList.add("hidden");
  }
}

joinHooks({
  bindStaticHandlers: () => {
    const section = document.getElementById(kSectionId);
    if (section && !section.hasChildNodes()) buildSection(section);
    // The addresses change with the network: read them again whenever the panel opens.
    document.getElementById("settings-btn")?.addEventListener("click", () => {
      if (hasBridge()) void fillPhonesSection();
    });
  },
  fillStatusRows: () => {
    if (hasBridge()) void fillPhonesSection();
  },
});
