// Follows the published model list; the settings panel rebuilds its model choices on every change.
import type { SessionContext } from "../app/hooks";
import { sessionResources } from "../app/sessionResources";
import { watchDoc } from "../cloud/documents";
import { modelListFrom } from "../logic/modelList";
import type { ModelEntry } from "../logic/modelToggle";

const listeners: ((models: ModelEntry[]) => void)[] = [];

/** Called with every new model list (the settings panel's model select and quick-toggle list). */
export function onModelListChanged(fn: (models: ModelEntry[]) => void): void {
  listeners.push(fn);
}

function adopt(models: ModelEntry[]): void {
  window._dynamicModels = models;
  for (const fn of listeners) {
    try {
      fn(models);
    } catch (err) {
      console.error("[Models] Redraw failed:", err);
    }
  }
}

export function startModelListListener(_ctx: SessionContext): void {
  const stop = watchDoc(
    "config/models",
    (data) => adopt(modelListFrom(data)),
    (err) => {
      console.error("[Models] Listen error:", err);
      adopt(modelListFrom(null));
    },
  );
  sessionResources.track("modelListListener", stop);
}
