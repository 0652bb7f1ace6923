// The selectable models from the published model list, with the built-in list whenever the published
// one is missing, empty or unreadable. Entries without a text id are dropped.
import { kBuiltinModels, type ModelEntry } from "./modelToggle";

export function modelListFrom(data: Record<string, unknown> | null): ModelEntry[] {
  const raw = data?.["models"];
  const models: ModelEntry[] = [];
  if (Array.isArray(raw)) {
    for (const entry of raw as unknown[]) {
      if (entry === null || typeof entry !== "object") continue;
      const { id, label } = entry as { id?: unknown; label?: unknown };
      if (typeof id !== "string" || id === "") continue;
      models.push({ id, label: typeof label === "string" && label !== "" ? label : id });
    }
  }
  return models.length > 0 ? models : kBuiltinModels.map((m) => ({ ...m }));
}
