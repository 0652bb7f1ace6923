// The Settings switch for notices on this phone: subscribes with the desktop's published key and stores
// the subscription for the desktops, or unsubscribes and deletes it. Shown only where a service worker
// can run; the reason shows beside the switch when the browser or the desktop cannot take part.
import { el } from "./dom";
import { translate } from "./i18n";
import { deviceNameOf, keyBytes, pickDesktopKey, subscriptionFields, subscriptionId } from "./pushModel";
import { deleteSubscription, readDesktopKeys, saveSubscription } from "./pushCloud";

const idOf = async (endpoint: string): Promise<string> =>
  subscriptionId(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(endpoint)));

export const pushSupported = (): boolean => "PushManager" in window && "Notification" in window && "serviceWorker" in navigator;

async function registration(): Promise<ServiceWorkerRegistration> {
  return navigator.serviceWorker.ready;
}

async function turnOn(): Promise<void> {
  const desktop = pickDesktopKey(await readDesktopKeys());
  if (!desktop) throw new Error(translate("phone_push_no_desktop"));
  if ((await Notification.requestPermission()) !== "granted") throw new Error(translate("phone_push_denied"));
  const manager = (await registration()).pushManager;
  const existing = await manager.getSubscription();
  // A subscription made with another desktop's key cannot take this one's messages.
  if (existing && existing.options.applicationServerKey) {
    const bound = new Uint8Array(existing.options.applicationServerKey);
    const wanted = keyBytes(desktop.publicKey);
    if (bound.length !== wanted.length || bound.some((b, i) => b !== wanted[i])) await existing.unsubscribe();
  }
  const subscription = await manager.subscribe({ userVisibleOnly: true, applicationServerKey: keyBytes(desktop.publicKey) });
  const fields = subscriptionFields(subscription.toJSON(), desktop.publicKey, deviceNameOf(navigator.userAgent));
  if (!fields) throw new Error(translate("phone_push_unsupported"));
  await saveSubscription(await idOf(fields.endpoint), fields);
}

async function turnOff(): Promise<void> {
  const subscription = await (await registration()).pushManager.getSubscription();
  if (!subscription) return;
  const id = await idOf(subscription.endpoint);
  await subscription.unsubscribe();
  await deleteSubscription(id);
}

/** The switch and its status line, for the Settings screen. */
export function pushToggle(): HTMLElement {
  const box = el("input", { attrs: { id: "push-toggle", type: "checkbox" } });
  const status = el("p", { class: "hint", attrs: { id: "push-status", role: "status" } });
  const row = el(
    "div",
    { class: "toggle-row" },
    el("label", { attrs: { for: "push-toggle" }, text: translate("phone_push_toggle") }),
    box,
  );
  if (!pushSupported()) {
    box.disabled = true;
    status.textContent = translate("phone_push_unsupported");
    return el("div", { attrs: { id: "push-panel" } }, row, status);
  }
  box.disabled = true;
  registration()
    .then((r) => r.pushManager.getSubscription())
    .then((s) => {
      box.checked = s !== null && Notification.permission === "granted";
      box.disabled = false;
    })
    .catch(() => (box.disabled = false));
  box.addEventListener("change", () => {
    const on = box.checked;
    box.disabled = true;
    status.textContent = "";
    (on ? turnOn() : turnOff())
      .then(() => (status.textContent = on ? translate("phone_push_on") : ""))
      .catch((e: unknown) => {
        box.checked = !on;
        status.textContent = translate("phone_push_failed", { error: e instanceof Error ? e.message : String(e) });
      })
      .finally(() => (box.disabled = false));
  });
  return el("div", { attrs: { id: "push-panel" } }, row, status);
}
