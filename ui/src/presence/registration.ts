// Registration of this desktop under the user's desktops, and the desktop name and id rows of the
// settings panel. Registration keeps an existing document's name and creation time.
import { readDoc, serverTime, writeDoc } from "../cloud/documents";
import { updateDocument } from "../cloud/writes";
import { errorText } from "../host/bridge";
import { getSystemInfo } from "../host/hostCommands";
import { translate } from "../i18n";
import { Coalescer } from "../logic/saveCoalescer";
import { appendSystemLog } from "../view/conversation";
import type { SessionContext } from "../app/hooks";
import { hostInfo } from "./hostInfo";
import { desktopPath } from "./paths";

const kNameSaveDelayMs = 800;

async function systemInfo(): Promise<{ os: string; hostname: string }> {
  try {
    const info = await getSystemInfo();
    return { os: info.os || "unknown", hostname: info.hostname || "Desktop" };
  } catch (err) {
    console.warn("[heartbeat] get_system_info failed:", errorText(err));
    return { os: "unknown", hostname: "Desktop" };
  }
}

export async function registerDesktop(ctx: SessionContext): Promise<void> {
  if (!ctx.desktopId) return;
  const [{ os, hostname }, { version }] = await Promise.all([systemInfo(), hostInfo()]);
  const path = desktopPath(ctx.user.uid, ctx.desktopId);
  const existing = await readDoc(path);
  if (!ctx.isCurrent()) return;
  if (existing) {
    await updateDocument(path, { os, version, pendingUpdate: null, lastSeen: serverTime() });
  } else {
    await writeDoc(path, { name: hostname, os, version, lastSeen: serverTime(), createdAt: serverTime() }, { merge: false });
  }
  const stored = existing?.["name"];
  fillDesktopRows(ctx, typeof stored === "string" && stored ? stored : hostname);
}

let nameContext: SessionContext | null = null;

async function saveDesktopName(): Promise<void> {
  const ctx = nameContext;
  const input = document.getElementById("settings-desktop-name");
  if (!ctx || !ctx.isCurrent() || !(input instanceof HTMLInputElement)) return;
  const name = input.value.trim();
  if (!name) return;
  try {
    await updateDocument(desktopPath(ctx.user.uid, ctx.desktopId), { name });
    appendSystemLog(translate("settings_desktop_saved"));
  } catch (err) {
    console.warn("[Settings] Desktop name not saved:", errorText(err));
  }
}

const nameSaver = new Coalescer(kNameSaveDelayMs, saveDesktopName, {
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
});

function fillDesktopRows(ctx: SessionContext, name: string): void {
  nameContext = ctx;
  const input = document.getElementById("settings-desktop-name");
  if (input instanceof HTMLInputElement) input.value = name;
  const id = document.getElementById("settings-desktop-id");
  if (id) id.textContent = `${ctx.desktopId.slice(0, 8)}...`;
}

/** Every keystroke in the desktop name field restarts the 800 ms save timer (bound once per page). */
export function bindDesktopNameField(): void {
  document.addEventListener("input", (e) => {
    if (e.target instanceof HTMLElement && e.target.id === "settings-desktop-name") nameSaver.request();
  });
}
