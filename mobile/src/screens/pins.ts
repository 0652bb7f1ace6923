// One project's pins on the phone: grouped as on the desktop, with Keep / Discard on the pins Claude
// proposed and Keep / Delete on the deletions it proposed. Only kept pins reach Claude's later prompts.
import { awaitingChoice, groupPins, type Pin, type PinChoice, type PinGroup } from "../../../ui/src/logic/pinList";
import { watchProject } from "../cloud";
import { el, errorText, topBar } from "../dom";
import { choosePin, watchPins, type PinPlaces } from "../pinsCloud";
import type { Screen } from "../router";
import "./pins.css";

const kGroupLabel: Readonly<Record<PinGroup, string>> = {
  VERSION: "🏷️ Version",
  BUILD: "📦 Build",
  LINK: "🔗 Link",
  NOTE: "📝 Note",
  FILE: "📁 File",
  CRED: "🔑 Credential",
};

const isWebAddress = (text: string): boolean => /^https?:\/\//.test(text);

function link(address: string, label: string): HTMLElement {
  if (!isWebAddress(address)) return el("span", { class: "pin-content", text: label });
  return el("a", { class: "pin-content", text: label, attrs: { href: address, target: "_blank", rel: "noopener noreferrer" } });
}

function pinBody(pin: Pin, type: PinGroup): HTMLElement {
  const body = el("div", { class: "pin-body" });
  if (type === "BUILD") {
    body.append(el("span", { text: `${(pin.description || "debug").toUpperCase()} APK ` }), link(pin.content, "Download"));
    return body;
  }
  if (type === "LINK") {
    body.append(link(pin.content, pin.content));
  } else if (type === "CRED") {
    const value = el("span", { class: "pin-content", text: "••••••••" });
    const toggle = el("button", { class: "link", text: "Show", attrs: { type: "button" } });
    toggle.addEventListener("click", () => {
      const shown = toggle.textContent === "Show";
      value.textContent = shown ? pin.content : "••••••••";
      toggle.textContent = shown ? "Hide" : "Show";
    });
    body.append(value, toggle);
  } else {
    body.append(el("span", { class: "pin-content", text: pin.content }));
  }
  if (pin.description) body.append(el("div", { class: "pin-desc", text: pin.description }));
  return body;
}

export function pinsScreen(projectId: string): Screen {
  const stops: (() => void)[] = [];
  const bar = topBar("Pins", `#/p/${encodeURIComponent(projectId)}`);
  const notice = el("p", { class: "hint", attrs: { id: "pins-status" } });
  const list = el("div", { class: "pins", attrs: { id: "pin-list" } });
  let places: PinPlaces | null = null;
  let pins: Pin[] = [];

  const decide = (pin: Pin, choice: PinChoice, buttons: HTMLButtonElement[]): void => {
    if (!places) return;
    buttons.forEach((b) => (b.disabled = true));
    choosePin(places, pin, choice, pins).catch((e: unknown) => {
      buttons.forEach((b) => (b.disabled = false));
      notice.textContent = `Could not save your choice: ${errorText(e)}`;
    });
  };

  const choiceRow = (pin: Pin): HTMLElement | null => {
    if (pin.state !== "proposed" && !pin.proposedDelete) return null;
    const deleting = pin.state !== "proposed";
    const keep = el("button", { class: "pin-keep", text: "Keep", attrs: { type: "button" } });
    const drop = el("button", { class: "pin-drop", text: deleting ? "Delete" : "Discard", attrs: { type: "button" } });
    keep.addEventListener("click", () => decide(pin, "keep", [keep, drop]));
    drop.addEventListener("click", () => decide(pin, "remove", [keep, drop]));
    return el(
      "div",
      { class: "pin-choice" },
      el("span", { class: "pin-proposal", text: deleting ? "Claude proposes deleting this" : "Proposed by Claude" }),
      keep,
      drop,
    );
  };

  const render = (): void => {
    const waiting = awaitingChoice(pins).length;
    notice.textContent = waiting > 0 ? `${waiting} to review: only kept pins reach Claude` : "";
    list.replaceChildren(
      ...groupPins(pins).map((group) =>
        el(
          "section",
          { class: "pin-group", attrs: { "data-type": group.type } },
          el("h2", { text: `${kGroupLabel[group.type]} (${group.pins.length})` }),
          ...group.pins.map((pin) => {
            const waits = pin.state === "proposed" ? " proposed" : pin.proposedDelete ? " delete-proposed" : "";
            return el("div", { class: `pin${waits}`, attrs: { "data-pin-id": pin.id } }, pinBody(pin, group.type), choiceRow(pin));
          }),
        ),
      ),
    );
    if (pins.length === 0) list.append(el("p", { class: "hint", text: "No pins yet." }));
  };

  stops.push(
    watchProject(
      projectId,
      (project) => {
        if (!project || places) return;
        places = { projectId, folder: project.path };
        const title = bar.querySelector("h1");
        if (title) title.textContent = `Pins · ${project.name}`;
        stops.push(
          watchPins(
            places,
            (next) => {
              pins = next;
              render();
            },
            (e) => (notice.textContent = `Could not load the pins: ${e.message}`),
          ),
        );
      },
      (e) => (notice.textContent = `Could not load the project: ${e.message}`),
    ),
  );

  const element = el("main", { class: "screen pins-screen" }, bar, notice, list);
  return { element, dispose: () => stops.forEach((stop) => stop()) };
}
