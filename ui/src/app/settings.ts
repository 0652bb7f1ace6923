// Loading, saving, following and applying the user's desktop settings.
import { readDoc, serverTime, watchDoc, writeDoc } from "../cloud/documents";
import { errorText } from "../host/bridge";
import { detectLanguage, setLanguage, translate } from "../i18n";
import { Coalescer } from "../logic/saveCoalescer";
import { fontSizeClass, mergeStoredSettings, storedModel, type DesktopSettings } from "../logic/settingsModel";
import { appendSystemLog } from "../view/conversation";
import { page, resetSettings } from "./pageState";
import { redrawListenerStatus, setCloudStatus } from "./screens";
import { hooks, type SessionContext } from "./hooks";
import { sessionResources } from "./sessionResources";

const kSaveDelayMs = 500;

/** What a save sent, and what the cloud held before it; a failure names its cause. */
export type SaveOutcome =
  | { ok: true; sent: DesktopSettings }
  | { ok: false; error: string; sent: DesktopSettings; stored: DesktopSettings };

/** The settings as the cloud last confirmed them: what a failed save goes back to. */
let confirmed: DesktopSettings = structuredClone(page.settings);
const saveListeners: ((outcome: SaveOutcome) => void)[] = [];

/** Told after every save, so the control whose change failed can say so and go back. */
export function onSettingsSaved(listener: (outcome: SaveOutcome) => void): void {
  saveListeners.push(listener);
}

function tellSaved(outcome: SaveOutcome): void {
  for (const listener of saveListeners) {
    try {
      listener(outcome);
    } catch (err) {
      console.warn("[Settings] save listener failed:", err);
    }
  }
}

function settingsPath(uid: string): string {
  return `users/${uid}/settings/desktop`;
}

/** Reads the stored settings once per sign-in; a failed read keeps the settings as they were. */
export async function loadSettings(ctx: SessionContext): Promise<void> {
  try {
    const stored = await readDoc(settingsPath(ctx.user.uid));
    if (!ctx.isCurrent()) return;
    resetSettings(mergeStoredSettings(stored));
  } catch (err) {
    appendSystemLog(translate("log_settings_load_failed", { error: errorText(err) }));
    console.warn("[Settings] Load failed:", err);
  }
  confirmed = structuredClone(page.settings);
  fillSettingsControls();
  hooks.fillSettingsPanel(ctx, page.settings);
  applySettings();
}

async function writeSettings(): Promise<void> {
  const user = page.currentUser;
  if (!user) return;
  const sent = structuredClone(page.settings);
  try {
    await writeDoc(settingsPath(user.uid), { ...sent, updatedAt: serverTime() }, { merge: true });
  } catch (err) {
    const error = errorText(err);
    appendSystemLog(translate("log_settings_save_failed", { error }));
    tellSaved({ ok: false, error, sent, stored: structuredClone(confirmed) });
    return;
  }
  confirmed = sent;
  tellSaved({ ok: true, sent });
}

const saver = new Coalescer(kSaveDelayMs, writeSettings, {
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
});

/** Asks for a save; only the last request of a burst writes, 500 ms after it. */
export function requestSettingsSave(): void {
  saver.request();
}

/** Follows the stored model only: another client may switch models, and this desktop adopts it. */
export function startSettingsWatch(ctx: SessionContext): void {
  const stop = watchDoc(
    settingsPath(ctx.user.uid),
    (data) => {
      if (!data) return;
      const model = storedModel(data);
      // The cloud holds it: a later failed save goes back to this model, not to an older one.
      confirmed.claude.model = model;
      if (model === page.settings.claude.model) return;
      page.settings.claude.model = model;
      hooks.onModelAdopted(model);
    },
    (err) => {
      console.error("[Settings] Listen error:", err);
      sessionResources.stop("settingsModelWatch");
    },
  );
  sessionResources.track("settingsModelWatch", stop);
}

export function applySettings(): void {
  const ui = page.settings.ui;
  setLanguage(ui.language || detectLanguage());
  if (page.currentUser) setCloudStatus(!page.cloudOffline);
  redrawListenerStatus();
  document.body.classList.remove("font-small", "font-medium", "font-large");
  document.body.classList.add(fontSizeClass(ui.fontSize));
  window.vexloSettings = { autoScroll: ui.autoScroll, toolBlocksExpanded: ui.toolBlocksExpanded };
}

function fillSettingsControls(): void {
  const language = document.getElementById("settings-language") as HTMLSelectElement | null;
  if (language) language.value = page.settings.ui.language;
  const fontSize = document.getElementById("settings-font-size") as HTMLSelectElement | null;
  if (fontSize) fontSize.value = page.settings.ui.fontSize;
}

/** Appearance controls of the settings panel: each change is applied at once and saved. */
export function bindAppearanceControls(): void {
  const language = document.getElementById("settings-language") as HTMLSelectElement | null;
  language?.addEventListener("change", () => {
    page.settings.ui.language = language.value as typeof page.settings.ui.language;
    applySettings();
    requestSettingsSave();
  });
  const fontSize = document.getElementById("settings-font-size") as HTMLSelectElement | null;
  fontSize?.addEventListener("change", () => {
    page.settings.ui.fontSize = fontSize.value as typeof page.settings.ui.fontSize;
    applySettings();
    requestSettingsSave();
  });
}

/** Writes a waiting save at once: a change made just before signing out must not be lost. */
export function flushSettingsSave(): Promise<void> {
  return saver.flush();
}

/** A save still waiting when the user signs out must not land in the next user's document. */
export function cancelPendingSettingsSave(): void {
  saver.cancel();
}
