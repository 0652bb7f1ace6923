// The sign-out paths. Each ends in the service's sign-out; the authentication state handler then
// stops the session and shows the login screen.
import { signOutUser } from "../cloud/auth";
import { kStorageKeys } from "./pageState";
import { flushSettingsSave } from "./settings";
import { sessionResources } from "./sessionResources";

async function signOutWithCleanup(): Promise<void> {
  sessionResources.stop("heartbeat");
  // While the user can still write: a setting changed just before Logout would otherwise be lost.
  await flushSettingsSave();
  localStorage.removeItem(kStorageKeys.email);
  try {
    await signOutUser();
  } catch (err) {
    console.warn("[auth] Sign-out failed:", err);
  }
}

export function signOutFromVerify(): Promise<void> {
  return signOutWithCleanup();
}

export function closeSettingsPanel(): void {
  document.getElementById("settings-panel")?.classList.remove("open");
  document.getElementById("settings-overlay")?.classList.remove("open");
}

export function openSettingsPanel(): void {
  document.getElementById("settings-panel")?.classList.add("open");
  document.getElementById("settings-overlay")?.classList.add("open");
}

export function signOutFromSettings(): Promise<void> {
  closeSettingsPanel();
  return signOutWithCleanup();
}
