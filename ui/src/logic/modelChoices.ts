// The options of the model select: the current model list (the built-in one until a published list
// arrives), and which option stays selected when the list changes.
import { kBuiltinModels, type ModelEntry } from "./modelToggle";

export function modelChoices(published: readonly ModelEntry[] | null | undefined): ModelEntry[] {
  const list = published && published.length > 0 ? published : kBuiltinModels;
  return list.map((m) => ({ ...m }));
}

/**
 * The select's value for the wanted model: the model when it is offered, otherwise "" (Default). The
 * setting itself keeps the id, so the model comes back selected once a list offers it again.
 */
export function selectedModelValue(wanted: string, choices: readonly ModelEntry[]): string {
  return choices.some((m) => m.id === wanted) ? wanted : "";
}
