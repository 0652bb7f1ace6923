// The notice that a run finished, shown only while the window is hidden. The shell may install its
// own notification and window-visibility facilities; the web view's serve until then.
import { page } from "../app/pageState";
import { translate } from "../i18n";

export interface NoticeFacility {
  isWindowHidden(): boolean;
  /** Shows a desktop notification; the facility asks for permission itself when it needs to. */
  show(title: string, body: string): void;
}

function webViewFacility(): NoticeFacility {
  return {
    isWindowHidden: () => document.visibilityState === "hidden",
    show: (title, body) => {
      if (typeof Notification === "undefined") return;
      if (Notification.permission === "default") {
        // Asked now, shown from the next time on.
        Notification.requestPermission().catch(() => undefined);
        return;
      }
      if (Notification.permission === "granted") new Notification(title, { body });
    },
  };
}

let facility: NoticeFacility | null = null;

export function installNoticeFacility(next: NoticeFacility): void {
  facility = next;
}

/** The installed facility, else the web view's. */
export function noticeFacility(): NoticeFacility {
  return facility ?? webViewFacility();
}

export function sendCompletionNotice(projectId: string): void {
  try {
    if (page.settings.notification.workComplete !== true) return;
    const f = noticeFacility();
    if (!f.isWindowHidden()) return;
    const name = page.projectMap.get(projectId)?.name || translate("fallback_unknown_project");
    f.show("vexlo", translate("notify_task_completed", { name }));
  } catch (err) {
    console.warn("[notify] Completion notice failed:", err);
  }
}
