// First-run onboarding: start at login and the CLAUDE.md rules, and on macOS idle sleep prevention and
// Full Disk Access. It finishes by marking onboarding done, showing the dashboard and letting the
// sign-in sequence continue.
import { kStorageKeys } from "../app/pageState";
import { showScreen } from "../app/screens";
import { errorText } from "../host/bridge";
import { getSystemInfo } from "../host/hostCommands";
import { translate } from "../i18n";
import { navigationButton, onboardingStepCount } from "../logic/onboardingSteps";
import { autostartIsEnabled, getSleepStatus, openFdaSettings, requestFileAccess, setAutostart } from "../host/setupCommands";

interface OnboardingRun {
  step: number;
  count: number;
  isMac: boolean;
  fdaOpened: boolean;
  finish: () => void;
}

/** The run on screen; a later sign-in replaces it (the earlier sequence has ended by then). */
let current: OnboardingRun | null = null;

function byId(id: string): HTMLElement | null {
  return document.getElementById(id);
}

function showStep(run: OnboardingRun): void {
  for (let i = 0; i < 3; i++) byId(`onboarding-step-${i + 1}`)?.classList.toggle("hidden", i !== run.step);
  const button = byId("onboarding-next-btn") as HTMLButtonElement | null;
  if (button) {
    const { key, disabled } = navigationButton(run);
    button.setAttribute("data-i18n", key);
    button.textContent = translate(key);
    button.disabled = disabled;
    button.classList.toggle("btn-disabled", disabled);
  }
  const dots = byId("onboarding-dots");
  dots?.querySelectorAll(".onboarding-dot").forEach((dot, i) => dot.classList.toggle("active", i === run.step));
}

function buildDots(count: number): void {
  const dots = byId("onboarding-dots");
  if (!dots) return;
  dots.replaceChildren();
  for (let i = 0; i < count; i++) {
    const dot = document.createElement("span");
    dot.className = "onboarding-dot";
    dots.appendChild(dot);
  }
}

async function fillSleepStatus(): Promise<void> {
  const line = byId("onboarding-sleep-status");
  if (!line) return;
  try {
    const status = await getSleepStatus();
    const active = status?.active === true;
    line.textContent = active ? `● ${translate("sleep_status_active")}` : `○ ${translate("sleep_status_inactive")}`;
    line.classList.toggle("sleep-active", active);
  } catch {
    line.textContent = "";
    line.classList.remove("sleep-active");
  }
}

async function fillAutostartSwitch(): Promise<void> {
  const toggle = byId("onboarding-autostart") as HTMLInputElement | null;
  if (!toggle) return;
  try {
    toggle.checked = (await autostartIsEnabled()) === true;
  } catch {
    // The switch stays as it is.
  }
}

function finish(run: OnboardingRun): void {
  localStorage.setItem(kStorageKeys.onboardingDone, "true");
  const claudeMd = byId("onboarding-claudemd") as HTMLInputElement | null;
  // The answer stands for every project added later, so an earlier "yes" does not outlive a "no".
  if (claudeMd?.checked) localStorage.setItem(kStorageKeys.claudemdPending, "true");
  else localStorage.removeItem(kStorageKeys.claudemdPending);
  const autostart = byId("onboarding-autostart") as HTMLInputElement | null;
  const settingsSwitch = byId("settings-autostart") as HTMLInputElement | null;
  if (autostart && settingsSwitch) settingsSwitch.checked = autostart.checked;
  current = null;
  showScreen("dashboard-section");
  run.finish();
}

/** Shows onboarding; resolves once the user finished it. */
export async function runOnboarding(): Promise<void> {
  current?.finish();
  current = null;
  showScreen("onboarding-section");
  let isMac = false;
  try {
    isMac = (await getSystemInfo()).os === "macos";
  } catch {
    // Counts as another system.
  }
  void fillAutostartSwitch();
  void fillSleepStatus();
  if (isMac) requestFileAccess().catch(() => undefined);

  return new Promise<void>((resolve) => {
    const run: OnboardingRun = { step: 0, count: onboardingStepCount(isMac), isMac, fdaOpened: false, finish: resolve };
    current = run;
    buildDots(run.count);
    showStep(run);
  });
}

export function bindOnboardingScreen(): void {
  byId("onboarding-next-btn")?.addEventListener("click", () => {
    const run = current;
    if (!run || navigationButton(run).disabled) return;
    if (run.step >= run.count - 1) {
      finish(run);
      return;
    }
    run.step += 1;
    showStep(run);
  });
  byId("onboarding-fda-btn")?.addEventListener("click", () => {
    openFdaSettings().then(
      () => {
        if (!current) return;
        current.fdaOpened = true;
        showStep(current);
      },
      (err: unknown) => console.warn("[onboarding] open_fda_settings failed:", errorText(err)),
    );
  });
  byId("onboarding-autostart")?.addEventListener("change", (e) => {
    const toggle = e.target as HTMLInputElement;
    setAutostart(toggle.checked).catch((err: unknown) => console.warn("[onboarding] Start at login failed:", errorText(err)));
  });
}
