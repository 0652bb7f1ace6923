// The user's desktop settings: defaults, and how a stored document is laid over them.

export type FontSize = "small" | "medium" | "large";
export type LanguageSetting = "" | "en" | "ko" | "ja" | "zh";

export interface DesktopSettings {
  claude: {
    model: string;
    maxTurns: number;
    systemPrompt: string;
    permissionMode: boolean;
    quickToggle: string[];
  };
  ui: {
    fontSize: FontSize;
    autoScroll: boolean;
    toolBlocksExpanded: boolean;
    language: LanguageSetting;
  };
  notification: {
    workComplete: boolean;
  };
}

export const kDefaultSettings: Readonly<DesktopSettings> = Object.freeze({
  claude: Object.freeze({
    model: "",
    maxTurns: 0,
    systemPrompt: "",
    permissionMode: false,
    quickToggle: Object.freeze(["claude-sonnet-4-6", "claude-opus-4-6", "claude-haiku-4-5"]) as string[],
  }),
  ui: Object.freeze({ fontSize: "medium", autoScroll: true, toolBlocksExpanded: false, language: "" }),
  notification: Object.freeze({ workComplete: true }),
});

/** A deep, mutable copy of the defaults. */
export function defaultSettings(): DesktopSettings {
  return {
    claude: { ...kDefaultSettings.claude, quickToggle: [...kDefaultSettings.claude.quickToggle] },
    ui: { ...kDefaultSettings.ui },
    notification: { ...kDefaultSettings.notification },
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function group(stored: Record<string, unknown>, name: string): Record<string, unknown> {
  const g = stored[name];
  return isRecord(g) ? g : {};
}

/**
 * Each group is the default group with the stored group's fields laid over it. A stored quick-toggle
 * list is taken only with at least two entries; a shorter one would leave the toggle nothing to cycle.
 */
export function mergeStoredSettings(stored: Record<string, unknown> | null): DesktopSettings {
  const merged = defaultSettings();
  if (!stored) return merged;
  const { quickToggle, ...claude } = group(stored, "claude");
  assignSameTypes(merged.claude, claude);
  const toggles = Array.isArray(quickToggle) ? quickToggle.filter((id): id is string => typeof id === "string") : [];
  if (toggles.length >= 2) merged.claude.quickToggle = toggles;
  assignSameTypes(merged.ui, group(stored, "ui"));
  assignSameTypes(merged.notification, group(stored, "notification"));
  return merged;
}

/**
 * Lays stored fields over defaults, each only when it has the default's type: other clients write
 * this document, and a model of 7 or a turn limit of "10" must read as absent, not break the page.
 */
function assignSameTypes(target: object, stored: Record<string, unknown>): void {
  const fields = target as Record<string, unknown>;
  for (const [key, value] of Object.entries(stored)) {
    if (!Object.prototype.hasOwnProperty.call(fields, key)) continue;
    if (typeof value === typeof fields[key] && !Array.isArray(value)) fields[key] = value;
  }
}

/** The page font-size class for a setting; anything unknown falls back to the medium size. */
export function fontSizeClass(size: string): "font-small" | "font-medium" | "font-large" {
  return size === "small" ? "font-small" : size === "large" ? "font-large" : "font-medium";
}

/** The stored `claude.model`, a missing or non-text value counting as empty (the default model). */
export function storedModel(stored: Record<string, unknown> | null): string {
  const model = stored ? group(stored, "claude")["model"] : undefined;
  return typeof model === "string" ? model : "";
}
