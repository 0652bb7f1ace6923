// A project's pin list, followed live from the folder's shared collection and the project's own one.
import { page } from "../app/pageState";
import { ensureTabState } from "../app/tabState";
import { watchQuery, type CloudDoc } from "../cloud/queries";
import { errorText } from "../host/bridge";
import { translate } from "../i18n";
import { mergePins, pinFromDocument, type Pin } from "../logic/pinList";
import { appendSystemLog } from "../view/conversation";
import { legacyPinsPath, sharedPinsPath } from "./pinStore";
import { redrawPins } from "./pinsSheet";

const toPin = (doc: CloudDoc, source: Pin["_source"]): Pin => pinFromDocument(doc.id, doc.data, source);

/** Starts the project's pins listener; returns its stop operation. */
export function startPinsListener(projectId: string): () => void {
  let shared: Pin[] = [];
  let legacy: Pin[] = [];
  const rebuild = (): void => {
    const state = window.vexloTabState.get(projectId);
    if (!state) return;
    state.pins = mergePins(shared, legacy);
    redrawPins(projectId);
  };
  const onError = (err: Error): void =>
    appendSystemLog(translate("log_pin_load_failed", { error: errorText(err) }), projectId);
  const spec = { orderBy: { field: "createdAt", direction: "asc" as const } };
  const stops: (() => void)[] = [];
  stops.push(
    watchQuery(
      legacyPinsPath(projectId),
      spec,
      (view) => {
        legacy = view.docs.map((d) => toPin(d, "legacy"));
        rebuild();
      },
      onError,
    ),
  );
  const sharedPath = sharedPinsPath(projectId);
  if (sharedPath) {
    stops.push(
      watchQuery(
        sharedPath,
        spec,
        (view) => {
          shared = view.docs.map((d) => toPin(d, "shared"));
          rebuild();
        },
        onError,
      ),
    );
  }
  return () => {
    for (const stop of stops) stop();
  };
}

/** Gives the project a pins listener unless it has one. */
export function ensurePinsListener(projectId: string): void {
  const state = ensureTabState(projectId);
  if (state.pinsUnsub || !page.projectMap.has(projectId)) return;
  state.pinsUnsub = startPinsListener(projectId);
}

export function stopPinsListener(projectId: string): void {
  const state = window.vexloTabState.get(projectId);
  if (!state?.pinsUnsub) return;
  try {
    state.pinsUnsub();
  } catch (err) {
    console.warn("[Pins] listener stop failed:", err);
  }
  state.pinsUnsub = null;
}
