// Pull to refresh: a list pulled down from its top shows an indicator that follows the finger; let go
// past the mark and the screen reads its list from the cloud again. The indicator then says that it
// is refreshing, and afterwards that the list is up to date or why it could not be refreshed.
import { el, errorText } from "../dom";
import { translate } from "../i18n";
import { pullDrop, pullState } from "../pullModel";

/** A refresh the cloud does not answer within this long has failed. */
const kRefreshTimeLimitMs = 15_000;
/** How long "Updated" stays before the indicator folds away. */
const kDoneShownMs = 1_500;

export interface PullToRefresh {
  /** The indicator, placed above the list. */
  element: HTMLElement;
  dispose(): void;
}

/**
 * Listens for pulls on `area` while `atTop()` holds when the touch begins. `refresh` re-reads the list;
 * it settles when the cloud has answered (or failed to).
 */
export function pullToRefresh(area: HTMLElement, atTop: () => boolean, refresh: () => Promise<void>): PullToRefresh {
  const label = el("span", { class: "pull-label" });
  const element = el("div", { class: "pull-indicator", attrs: { role: "status", "aria-live": "polite", "data-state": "idle" } }, label);
  let startY: number | null = null;
  let drop = 0;
  let busy = false;
  let foldTimer = 0;

  /** `height` null: as tall as the text (a reason may take two lines). */
  const show = (state: string, text: string, height: number | null): void => {
    element.dataset["state"] = state;
    element.style.height = height === null ? "auto" : `${height}px`;
    if (label.textContent !== text) label.textContent = text;
  };

  const fold = (): void => show("idle", "", 0);

  const onStart = (e: TouchEvent): void => {
    startY = !busy && e.touches.length === 1 && atTop() ? (e.touches[0]?.clientY ?? null) : null;
    drop = 0;
  };

  const onMove = (e: TouchEvent): void => {
    if (startY === null) return;
    const y = e.touches[0]?.clientY;
    drop = pullDrop(y === undefined ? Number.NaN : y - startY);
    if (drop === 0) {
      // Moving up scrolls the list as usual; this touch is no pull any more.
      startY = null;
      fold();
      return;
    }
    // The pull moves the indicator, not the page (nor the browser's own reload).
    if (e.cancelable) e.preventDefault();
    window.clearTimeout(foldTimer);
    const armed = pullState(drop) === "armed";
    show(armed ? "armed" : "pulling", translate(armed ? "phone_pull_release" : "phone_pull_hint"), drop);
  };

  const onEnd = (): void => {
    if (startY === null) return;
    startY = null;
    if (pullState(drop) !== "armed") {
      fold();
      return;
    }
    busy = true;
    show("refreshing", translate("phone_pull_refreshing"), 44);
    let timer = 0;
    const limit = new Promise<never>((_, reject) => {
      timer = window.setTimeout(() => reject(new Error(translate("phone_pull_no_answer"))), kRefreshTimeLimitMs);
    });
    Promise.race([refresh(), limit])
      .then(() => {
        show("done", translate("phone_pull_done"), 44);
        foldTimer = window.setTimeout(fold, kDoneShownMs);
      })
      .catch((err: unknown) => show("failed", translate("phone_pull_failed", { error: errorText(err) }), null))
      .finally(() => {
        window.clearTimeout(timer);
        busy = false;
      });
  };

  const onCancel = (): void => {
    if (startY === null) return;
    startY = null;
    fold();
  };

  area.addEventListener("touchstart", onStart, { passive: true });
  area.addEventListener("touchmove", onMove, { passive: false });
  area.addEventListener("touchend", onEnd);
  area.addEventListener("touchcancel", onCancel);
  return {
    element,
    dispose() {
      window.clearTimeout(foldTimer);
      area.removeEventListener("touchstart", onStart);
      area.removeEventListener("touchmove", onMove);
      area.removeEventListener("touchend", onEnd);
      area.removeEventListener("touchcancel", onCancel);
    },
  };
}
