// The quick-toggle list of Settings: which models the model toggle cycles through. The list always
// holds 2 or 3 ids; a change that would leave it outside that range is refused.
import type { ModelEntry } from "./modelToggle";

export const kMinQuickToggle = 2;
export const kMaxQuickToggle = 3;

export interface QuickToggleRow {
  id: string;
  label: string;
  checked: boolean;
  /** Unchecked while the list is full: the row cannot be ticked. */
  disabled: boolean;
}

/** Chosen ids that the current model list no longer offers (a retired model). */
function staleIds(chosen: readonly string[], models: readonly ModelEntry[]): string[] {
  return chosen.filter((id) => !models.some((m) => m.id === id));
}

/**
 * A full list holds no room, unless it names models the current list no longer has: such an entry
 * gives way to the newly ticked one, so a published list of new models never locks every row.
 */
function isFull(chosen: readonly string[], models: readonly ModelEntry[]): boolean {
  return chosen.length >= kMaxQuickToggle && staleIds(chosen, models).length === 0;
}

export function quickToggleRows(models: readonly ModelEntry[], chosen: readonly string[]): QuickToggleRow[] {
  const full = isFull(chosen, models);
  return models.map((m) => {
    const checked = chosen.includes(m.id);
    return { id: m.id, label: m.label, checked, disabled: !checked && full };
  });
}

/**
 * The list after ticking (`checked` true) or unticking a row, or null when the change is refused and
 * the box must go back to its former state.
 */
export function toggleQuickModel(
  chosen: readonly string[],
  id: string,
  checked: boolean,
  models: readonly ModelEntry[],
): string[] | null {
  const has = chosen.includes(id);
  if (checked) {
    if (has) return [...chosen];
    if (chosen.length < kMaxQuickToggle) return [...chosen, id];
    const stale = staleIds(chosen, models)[0];
    if (stale === undefined) return null;
    return [...chosen.filter((c) => c !== stale), id];
  }
  if (!has) return [...chosen];
  if (chosen.length <= kMinQuickToggle) return null;
  return chosen.filter((c) => c !== id);
}
