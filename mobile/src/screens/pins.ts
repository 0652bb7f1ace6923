// One project's pins on the phone: grouped as on the desktop, with Keep / Discard on the pins Claude
// proposed and Keep / Delete on the deletions it proposed. Only kept pins reach Claude's later prompts.
import { awaitingChoice, groupPins, type Pin, type PinChoice, type PinGroup } from "../../../ui/src/logic/pinList";
import { watchProject } from "../cloud";
import { el, errorText, topBar } from "../dom";
import { choosePin, watchPins, type PinPlaces } from "../pinsCloud";
import { translate } from "../i18n";
import type { Screen } from "../router";
import "./pins.css";

const kGroupLabel: Readonly<Record<PinGroup, [string, string]>> = {
  VERSION: ["🏷️", "pin_type_version"],
  BUILD: ["📦", "pin_type_build"],
  LINK: ["🔗", "pin_type_link"],
  NOTE: ["📝", "pin_type_note"],
  FILE: ["📁", "pin_type_file"],
  CRED: ["🔑", "pin_type_cred"],
};
const groupLabel = (group: PinGroup): string => `${kGroupLabel[group][0]} ${translate(kGroupLabel[group][1])}`;

const isWebAddress = (text: string): boolean => /^https?:\/\//.test(text);

function link(address: string, label: string): HTMLElement {
  if (!isWebAddress(address)) return el("span", { class: "pin-content", text: label });
  return el("a", { class: "pin-content", text: label, attrs: { href: address, target: "_blank", rel: "noopener noreferrer" } });
}

function pinBody(pin: Pin, type: PinGroup): HTMLElement {
  const body = el("div", { class: "pin-body" });
  if (type === "BUILD") {
    body.append(el("span", { text: `${(pin.description || "debug").toUpperCase()} APK ` }), link(pin.content, translate("pin_build_download")));
    return body;
  }
  if (type === "LINK") {
    body.append(link(pin.content, pin.content));
  } else if (type === "CRED") {
    const value = el("span", { class: "pin-content", text: "••••••••" });
    const toggle = el("button", { class: "link", text: translate("pin_show_cred"), attrs: { type: "button" } });
    toggle.addEventListener("click", () => {
      const shown = toggle.textContent === translate("pin_show_cred");
      value.textContent = shown ? pin.content : "••••••••";
      toggle.textContent = translate(shown ? "pin_hide_cred" : "pin_show_cred");
    });
    body.append(value, toggle);
  } else {
    body.append(el("span", { class: "pin-content", text: pin.content }));
  }
  body.append(copyButton(pin.content));
  if (pin.description) body.append(el("div", { class: "pin-desc", text: pin.description }));
  return body;
}

/** Copies the pin's content; the clipboard needs a trusted origin, and says so by failing. */
function copyButton(content: string): HTMLElement {
  const button = el("button", { class: "pin-copy", text: translate("phone_copy"), attrs: { type: "button" } });
  button.addEventListener("click", () => {
    navigator.clipboard
      .writeText(content)
      .then(() => (button.textContent = translate("phone_copied")))
      .catch((e: unknown) => (button.textContent = errorText(e)));
  });
  return button;
}

export function pinsScreen(projectId: string): Screen {
  const stops: (() => void)[] = [];
  const bar = topBar(translate("pins_title"), `#/p/${encodeURIComponent(projectId)}`);
  const notice = el("p", { class: "hint", attrs: { id: "pins-status" } });
  const list = el("div", { class: "pins", attrs: { id: "pin-list" } });
  let places: PinPlaces | null = null;
  let pins: Pin[] = [];

  const decide = (pin: Pin, choice: PinChoice, buttons: HTMLButtonElement[]): void => {
    if (!places) return;
    buttons.forEach((b) => (b.disabled = true));
    choosePin(places, pin, choice, pins).catch((e: unknown) => {
      buttons.forEach((b) => (b.disabled = false));
      notice.textContent = translate("phone_pins_save_failed", { error: errorText(e) });
    });
  };

  const choiceRow = (pin: Pin): HTMLElement | null => {
    if (pin.state !== "proposed" && !pin.proposedDelete) return null;
    const deleting = pin.state !== "proposed";
    const keep = el("button", { class: "pin-keep", text: translate("pin_keep"), attrs: { type: "button" } });
    const drop = el("button", { class: "pin-drop", text: translate(deleting ? "pin_delete" : "pin_discard"), attrs: { type: "button" } });
    keep.addEventListener("click", () => decide(pin, "keep", [keep, drop]));
    drop.addEventListener("click", () => decide(pin, "remove", [keep, drop]));
    return el(
      "div",
      { class: "pin-choice" },
      el("span", { class: "pin-proposal", text: translate(deleting ? "phone_pin_delete_proposed" : "pin_proposed") }),
      keep,
      drop,
    );
  };

  const render = (): void => {
    const waiting = awaitingChoice(pins).length;
    notice.textContent = waiting > 0 ? translate("phone_pins_to_review", { count: waiting }) : "";
    list.replaceChildren(
      ...groupPins(pins).map((group) =>
        el(
          "section",
          { class: "pin-group", attrs: { "data-type": group.type } },
          el("h2", { text: `${groupLabel(group.type)} (${group.pins.length})` }),
          ...group.pins.map((pin) => {
            const waits = pin.state === "proposed" ? " proposed" : pin.proposedDelete ? " delete-proposed" : "";
            return el("div", { class: `pin${waits}`, attrs: { "data-pin-id": pin.id } }, pinBody(pin, group.type), choiceRow(pin));
          }),
        ),
      ),
    );
    if (pins.length === 0) list.append(el("p", { class: "hint", text: translate("phone_no_pins") }));
  };

  stops.push(
    watchProject(
      projectId,
      (project) => {
        if (!project || places) return;
        places = { projectId, folder: project.path };
        const title = bar.querySelector("h1");
        if (title) title.textContent = translate("phone_pins_of", { name: project.name });
        stops.push(
          watchPins(
            places,
            (next) => {
              pins = next;
              render();
            },
            (e) => (notice.textContent = translate("phone_pins_failed", { error: e.message })),
          ),
        );
      },
      (e) => (notice.textContent = translate("phone_project_failed", { error: e.message })),
    ),
  );

  const element = el("main", { class: "screen pins-screen" }, bar, notice, list);
  return { element, dispose: () => stops.forEach((stop) => stop()) };
}
