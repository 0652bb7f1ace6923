// After a save of the settings object failed: the fields that write carried which the cloud does not
// have, and the value each goes back to. A field changed again since the failed write was sent is
// left as the person set it: its own save is still to come and will say how it went.
import type { DesktopSettings } from "./settingsModel";

export interface FieldRollback {
  /** "group.field", as in "ui.autoScroll". */
  path: string;
  /** The value the cloud still holds. */
  stored: unknown;
}

const kGroups = ["claude", "ui", "notification"] as const;

function same(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

export function failedFields(stored: DesktopSettings, sent: DesktopSettings, current: DesktopSettings): FieldRollback[] {
  const out: FieldRollback[] = [];
  for (const group of kGroups) {
    const s = stored[group] as Readonly<Record<string, unknown>>;
    const w = sent[group] as Readonly<Record<string, unknown>>;
    const c = current[group] as Readonly<Record<string, unknown>>;
    for (const field of Object.keys(w)) {
      if (same(w[field], s[field])) continue;
      if (!same(c[field], w[field])) continue;
      out.push({ path: `${group}.${field}`, stored: s[field] });
    }
  }
  return out;
}

/** Puts one field of `settings` back; paths name the groups' own fields only. */
export function setField(settings: DesktopSettings, path: string, value: unknown): void {
  const [group, field] = path.split(".");
  if (!group || !field || !(kGroups as readonly string[]).includes(group)) return;
  const target = settings[group as (typeof kGroups)[number]] as Record<string, unknown>;
  if (Object.prototype.hasOwnProperty.call(target, field)) target[field] = value;
}
