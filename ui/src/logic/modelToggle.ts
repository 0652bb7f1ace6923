// The model toggle's look and the quick-switch cycle.

export interface ModelEntry {
  id: string;
  label: string;
}

export const kBuiltinModels: readonly ModelEntry[] = Object.freeze([
  { id: "claude-sonnet-4-6", label: "Sonnet 4.6" },
  { id: "claude-opus-4-6", label: "Opus 4.6" },
  { id: "claude-haiku-4-5", label: "Haiku 4.5" },
]);

/** "Auto" for the default model, the first word of its label, or a name made from the id. */
export function modelToggleLabel(model: string, models: readonly ModelEntry[]): string {
  if (!model) return "Auto";
  const list = models.length > 0 ? models : kBuiltinModels;
  const entry = list.find((m) => m.id === model);
  if (entry) return entry.label.trim().split(/\s+/)[0] ?? entry.label;
  const parts = model.split("-");
  const word = (parts.length > 1 ? parts[1] : parts[0]) ?? "";
  return word.charAt(0).toUpperCase() + word.slice(1);
}

export function modelFamily(model: string): "opus" | "sonnet" | "haiku" | null {
  if (model.includes("opus")) return "opus";
  if (model.includes("sonnet")) return "sonnet";
  if (model.includes("haiku")) return "haiku";
  return null;
}

/** The model after `current` in the cycle; the first entry when `current` is not in it; null for none. */
export function nextModel(current: string, cycle: readonly string[]): string | null {
  if (cycle.length === 0) return null;
  const at = current ? cycle.indexOf(current) : -1;
  return at < 0 ? (cycle[0] ?? null) : (cycle[(at + 1) % cycle.length] ?? null);
}
