// The update flow: checks (3 s after load and hourly, silently; by hand from Settings), the banner above
// the tab bar and the block in Settings that offer a found version, the download with its progress,
// restart, and retry after a failure.
import "./update.css";
import { page } from "../app/pageState";
import { writeDoc } from "../cloud/documents";
import { errorText } from "../host/bridge";
import { restartProgram } from "../host/hostCommands";
import { checkUpdate, downloadAndInstall, releaseUpdate, type UpdateRecord } from "../host/updaterCommands";
import { translate } from "../i18n";
import { appendSystemLog } from "../view/conversation";
import { advance, percent, startProgress } from "./downloadProgress";

let offered: UpdateRecord | null = null;
let downloading = false;

const byId = <T extends HTMLElement = HTMLElement>(id: string): T | null => document.getElementById(id) as T | null;

function actionButtons(): HTMLButtonElement[] {
  return ["update-banner-action", "settings-update-action"]
    .map((id) => byId<HTMLButtonElement>(id))
    .filter((button): button is HTMLButtonElement => button !== null);
}

function setButtons(text: string, enabled: boolean, onClick: (() => void) | null): void {
  for (const button of actionButtons()) {
    button.textContent = text;
    button.disabled = !enabled;
    // Assigning replaces whatever an earlier check or download bound.
    button.onclick = onClick;
  }
}

function setProgress(shown: boolean, share: number): void {
  byId("update-progress")?.classList.toggle("hidden", !shown);
  const bar = byId("update-progress-bar");
  if (bar) bar.style.width = `${share}%`;
}

function offerText(update: UpdateRecord): string {
  const available = translate("update_available", { version: update.version });
  if (update.installKind === "system") return `${available} ${translate("update_use_package_manager")}`;
  if (update.installKind === "unmanaged") return `${available} ${translate("update_not_self_updating")}`;
  return available;
}

/** The desktop document tells phones which version is waiting; a failed write changes nothing here. */
function recordPendingUpdate(version: string): void {
  const user = page.currentUser;
  if (!user || !page.desktopId) return;
  writeDoc(`users/${user.uid}/desktops/${page.desktopId}`, { pendingUpdate: version }, { merge: true }).catch((err: unknown) =>
    console.warn("[Update] Could not record the pending update:", err),
  );
}

function restart(): void {
  restartProgram().catch((err: unknown) => appendSystemLog(`${translate("update_error")}: ${errorText(err)}`));
}

async function download(update: UpdateRecord): Promise<void> {
  if (downloading) return;
  downloading = true;
  const retry = (): void => void download(update);
  setButtons(translate("update_downloading"), false, retry);
  setProgress(true, 0);
  let progress = startProgress();
  try {
    await downloadAndInstall(update, (message) => {
      progress = advance(progress, message);
      const share = percent(progress);
      if (progress.finished) {
        setProgress(true, 100);
        setButtons(translate("update_restart"), false, retry);
      } else if (share !== null) {
        setProgress(true, share);
        setButtons(`${translate("update_downloading")} ${share}%`, false, retry);
      }
    });
    setProgress(true, 100);
    setButtons(translate("update_restart"), true, restart);
  } catch (err) {
    const text = errorText(err);
    console.error("[Update] Download failed:", text);
    setButtons(translate("update_error"), true, retry);
    appendSystemLog(`${translate("update_error")}: ${text}`);
  } finally {
    downloading = false;
  }
}

function offer(update: UpdateRecord): void {
  const previous = offered;
  offered = update;
  if (previous && previous.rid !== update.rid) releaseUpdate(previous).catch(() => undefined);

  const text = offerText(update);
  const bannerText = byId("update-banner-text");
  if (bannerText) bannerText.textContent = text;
  const settingsText = byId("settings-update-text");
  if (settingsText) settingsText.textContent = text;
  byId("update-banner")?.classList.remove("hidden");
  byId("settings-update-available")?.classList.remove("hidden");
  setProgress(false, 0);

  const selfUpdating = update.installKind === undefined || update.installKind === "archive";
  setButtons(translate("update_now"), true, () => void download(update));
  for (const button of actionButtons()) button.classList.toggle("hidden", !selfUpdating);
  const dismiss = byId<HTMLButtonElement>("update-banner-dismiss");
  if (dismiss) dismiss.onclick = (): void => byId("update-banner")?.classList.add("hidden");
}

/** Asks the host for a newer version and offers it; silent checks write nothing to the conversation. */
export async function checkForUpdate(silent: boolean): Promise<void> {
  // A download in progress keeps its banner; the next check after it redraws.
  if (downloading) return;
  if (!silent) appendSystemLog(translate("update_checking"));
  let found: UpdateRecord | null;
  try {
    found = await checkUpdate();
  } catch (err) {
    const text = errorText(err);
    console.warn("[Update] Check result:", text);
    // A refused or failed check started by hand says why instead of claiming there is nothing new.
    if (!silent) appendSystemLog(`${translate("update_check_failed")}: ${text}`);
    return;
  }
  if (!found) {
    if (!silent) appendSystemLog(translate("update_no_update"));
    return;
  }
  console.log("[Update] New version available:", found.version);
  recordPendingUpdate(found.version);
  offer(found);
}

/** The version line and the check button of Settings. */
export function bindUpdateControls(version: string | null): void {
  const versionLine = byId("settings-version");
  if (versionLine && version) versionLine.textContent = `v${version}`;
  const check = byId<HTMLButtonElement>("settings-check-update");
  if (check) check.onclick = (): void => void checkForUpdate(false);
}
