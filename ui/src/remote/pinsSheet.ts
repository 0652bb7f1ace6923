// The pins sheet of a project's view: pins grouped by type, with their badge count in the header, and
// Keep / Discard on the pins and deletions that answers proposed.
import { translate } from "../i18n";
import { tagFromAddress } from "../logic/directives";
import { awaitingChoice, groupPins, type Pin, type PinChoice, type PinGroup } from "../logic/pinList";
import { panelFor } from "../view/panelParts";
import { choosePin, deletePinLogged } from "./pinStore";
import "./pins.css";

const kGroupLook: Readonly<Record<PinGroup, { icon: string; key: string }>> = {
  VERSION: { icon: "🏷️", key: "pin_type_version" },
  BUILD: { icon: "📦", key: "pin_type_build" },
  LINK: { icon: "🔗", key: "pin_type_link" },
  NOTE: { icon: "📝", key: "pin_type_note" },
  FILE: { icon: "📁", key: "pin_type_file" },
  CRED: { icon: "🔑", key: "pin_type_cred" },
};

const kTagLook: Readonly<Record<string, { icon: string; key: string }>> = {
  playstore: { icon: "📱", key: "pin_tag_playstore" },
  appstore: { icon: "🍎", key: "pin_tag_appstore" },
  website: { icon: "🌐", key: "pin_tag_website" },
  firebase: { icon: "🔥", key: "pin_tag_firebase" },
  github: { icon: "🐙", key: "pin_tag_github" },
};

function el(tag: string, className: string, text?: string): HTMLElement {
  const e = document.createElement(tag);
  e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

const isWebAddress = (text: string): boolean => /^https?:\/\//.test(text);

/** A link opened in the system browser (through the page's link interception) or plain text. */
function addressElement(address: string, label: string = address): HTMLElement {
  if (!isWebAddress(address)) return el("span", "pin-content", label);
  const a = document.createElement("a");
  a.className = "pin-content pin-link";
  a.href = address;
  a.target = "_blank";
  a.rel = "noopener noreferrer";
  a.textContent = label;
  return a;
}

function pinBody(pin: Pin, type: PinGroup): HTMLElement {
  const body = el("div", "pin-body");
  if (type === "BUILD") {
    body.append(el("span", "pin-build-kind", `${(pin.description || "debug").toUpperCase()} APK`), " ");
    body.append(addressElement(pin.content, translate("pin_build_download")));
    return body;
  }
  if (type === "LINK") {
    const tag = pin.tag || tagFromAddress(pin.content);
    const look = Object.prototype.hasOwnProperty.call(kTagLook, tag) ? kTagLook[tag] : undefined;
    if (look) body.append(el("span", `pin-tag pin-tag-${tag}`, `${look.icon} ${translate(look.key)}`), " ");
    body.append(addressElement(pin.content));
  } else if (type === "CRED") {
    const value = el("span", "pin-content pin-cred", "••••••••");
    const toggle = el("button", "pin-cred-toggle", translate("pin_show_cred")) as HTMLButtonElement;
    let shown = false;
    toggle.addEventListener("click", (e) => {
      e.stopPropagation();
      shown = !shown;
      value.textContent = shown ? pin.content : "••••••••";
      toggle.textContent = translate(shown ? "pin_hide_cred" : "pin_show_cred");
    });
    body.append(value, " ", toggle);
  } else {
    body.append(el("span", "pin-content", pin.content));
  }
  if (pin.description) body.append(el("div", "pin-desc", pin.description));
  return body;
}

function button(className: string, key: string, onClick: () => void): HTMLButtonElement {
  const b = el("button", className, translate(key)) as HTMLButtonElement;
  b.type = "button";
  b.addEventListener("click", (e) => {
    e.stopPropagation();
    onClick();
  });
  return b;
}

/**
 * A pin waiting for the user: what was proposed, then Keep and Discard (a proposed pin) or Keep and
 * Delete (a kept pin an answer asked to delete). A kept pin has the delete button that acts at once.
 */
function pinActions(projectId: string, pin: Pin): HTMLElement[] {
  const choose = (choice: PinChoice) => (): void => void choosePin(projectId, pin, choice);
  if (pin.state === "proposed") {
    return [
      el("span", "pin-proposal", translate("pin_proposed")),
      button("pin-keep", "pin_keep", choose("keep")),
      button("pin-discard", "pin_discard", choose("remove")),
    ];
  }
  if (pin.proposedDelete) {
    return [
      el("span", "pin-proposal", translate("pin_delete_proposed")),
      button("pin-keep", "pin_keep", choose("keep")),
      button("pin-discard", "pin_delete", choose("remove")),
    ];
  }
  const del = el("button", "pin-delete", "✕") as HTMLButtonElement;
  del.title = translate("pin_delete_title");
  del.addEventListener("click", (e) => {
    e.stopPropagation();
    void deletePinLogged(projectId, pin);
  });
  return [del];
}

function pinItem(projectId: string, pin: Pin, type: PinGroup): HTMLElement {
  const waiting = pin.state === "proposed" ? " pin-proposed" : pin.proposedDelete ? " pin-delete-proposed" : "";
  const item = el("div", `pin-item pin-${type.toLowerCase()}${waiting}`);
  item.dataset["pinId"] = pin.id;
  const actions = el("div", "pin-actions");
  actions.append(...pinActions(projectId, pin));
  item.append(pinBody(pin, type), actions);
  return item;
}

/** "N to review" in the sheet's header and a marked badge while pins wait for the user. */
function showReviewCount(sheet: HTMLElement, badge: HTMLElement | null, waiting: number): void {
  const header = sheet.querySelector<HTMLElement>(".pins-sheet-header");
  let review = sheet.querySelector<HTMLElement>(".pins-review");
  if (!review && header) {
    review = el("span", "pins-review");
    header.querySelector(".pins-count")?.after(review);
  }
  if (review) {
    review.textContent = waiting > 0 ? translate("pins_to_review", { count: String(waiting) }) : "";
    review.classList.toggle("hidden", waiting === 0);
  }
  badge?.classList.toggle("has-proposals", waiting > 0);
}

/** Fills a sheet with the project's pins; hides sheet and badge when there are none. */
export function renderPinsSheet(projectId: string, sheet: HTMLElement, badge: HTMLElement | null): void {
  const pins = (window.vexloTabState.get(projectId)?.pins ?? []) as Pin[];
  const list = sheet.querySelector<HTMLElement>(".pins-list");
  const count = sheet.querySelector<HTMLElement>(".pins-count");
  if (pins.length === 0) {
    sheet.classList.add("hidden");
    sheet.classList.remove("visible");
    badge?.classList.add("hidden");
    list?.replaceChildren();
    return;
  }
  if (count) count.textContent = String(pins.length);
  showReviewCount(sheet, badge, awaitingChoice(pins).length);
  if (badge) {
    badge.textContent = String(pins.length);
    badge.classList.remove("hidden");
  }
  if (list) {
    list.replaceChildren(
      ...groupPins(pins).map((group) => {
        const look = kGroupLook[group.type];
        const box = el("div", "pins-group");
        const header = el("div", "pins-group-header");
        header.append(
          el("span", "pins-group-icon", look.icon),
          el("span", "pins-group-label", translate(look.key)),
          el("span", "pins-group-count", String(group.pins.length)),
          el("span", "pins-group-toggle", "▼"),
        );
        header.addEventListener("click", (e) => {
          e.stopPropagation();
          box.classList.toggle("collapsed");
        });
        box.append(header, ...group.pins.map((p) => pinItem(projectId, p, group.type)));
        return box;
      }),
    );
  }
  // Shown folded, except that a sheet the user has open stays open while they keep or discard pins.
  const open = sheet.classList.contains("visible") && !sheet.classList.contains("collapsed");
  sheet.classList.remove("hidden");
  sheet.classList.add("visible");
  sheet.classList.toggle("collapsed", !open);
}

/** Redraws the project's sheet where it is on screen: its panel, or the main column when active. */
export function redrawPins(projectId: string): void {
  const panel = panelFor(projectId);
  if (panel) {
    renderPinsSheet(projectId, panel.pinsSheet, panel.pinsBadge);
    return;
  }
  if (window.vexloActiveProjectId !== projectId) return;
  const sheet = document.getElementById("main-pins-sheet");
  if (sheet) renderPinsSheet(projectId, sheet, document.getElementById("main-pins-badge"));
}
