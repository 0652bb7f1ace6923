// The install screen: installs Claude Code through the host with its progress in a live log; success
// reloads the page so the sign-in sequence checks again. A failure says why in plain words (read from
// the log), what to do next, the command to install by hand and where the manual steps are; Retry
// starts over, Check again looks for a Claude Code installed meanwhile.
import { Channel, errorText, hasBridge } from "../host/bridge";
import { checkClaude } from "../host/hostCommands";
import { translate } from "../i18n";
import { installClaude, type SetupEvent } from "../host/setupCommands";
import { setupFailureAdvice, setupFailureCause } from "../logic/setupFailure";
import { appendSetupLog, showKeyedLine, showSetupStatus } from "./setupCommands";

const kReloadAfterInstallMs = 1_500;

function byId(id: string): HTMLElement | null {
  return document.getElementById(id);
}

function showFailure(lines: readonly string[]): void {
  const advice = setupFailureAdvice(setupFailureCause(lines));
  const cause = byId("claude-install-cause");
  const action = byId("claude-install-action");
  if (cause) showKeyedLine(cause, advice.cause);
  if (action) showKeyedLine(action, advice.action);
  byId("claude-install-help")?.classList.remove("hidden");
  byId("claude-install-retry")?.classList.remove("hidden");
  byId("claude-install-check")?.classList.remove("hidden");
}

async function install(): Promise<void> {
  const button = byId("claude-install-btn");
  const progress = byId("claude-install-progress");
  const log = byId("claude-install-log");
  const status = byId("claude-install-status");
  if (!log || !status) return;
  button?.classList.add("hidden");
  progress?.classList.remove("hidden");
  status.classList.add("hidden");
  for (const id of ["claude-install-retry", "claude-install-check", "claude-install-help"]) byId(id)?.classList.add("hidden");
  log.textContent = "";
  appendSetupLog(log, translate("claude_install_installing"));

  const lines: string[] = [];
  let succeeded = false;
  const channel = new Channel<SetupEvent>((event) => {
    if (event.type === "progress" && typeof event.message === "string") {
      lines.push(event.message);
      appendSetupLog(log, event.message);
    } else if (event.type === "done" && event.success === true && !succeeded) {
      succeeded = true;
      showSetupStatus(status, translate("claude_install_success"), "success", "claude_install_success");
      setTimeout(() => location.reload(), kReloadAfterInstallMs);
    }
  });
  try {
    await installClaude(channel);
    // An installer that ended without reporting success did not install anything usable.
    if (!succeeded) throw new Error("the installer did not report success");
  } catch (err) {
    if (succeeded) return;
    const reason = errorText(err);
    console.warn("[install] install_claude failed:", reason);
    lines.push(reason);
    showSetupStatus(status, translate("claude_install_failed"), "error", "claude_install_failed");
    showFailure(lines);
  }
}

async function checkAgain(): Promise<void> {
  const status = byId("claude-install-status");
  try {
    if ((await checkClaude()).installed) {
      location.reload();
      return;
    }
    if (status) showSetupStatus(status, translate("setup_still_missing"), "error", "setup_still_missing");
  } catch (err) {
    if (status) showSetupStatus(status, errorText(err), "error");
  }
}

function copyCommand(): void {
  const field = byId("claude-install-command") as HTMLInputElement | null;
  const button = byId("claude-install-copy");
  if (!field || !button) return;
  const copied = (): void => showKeyedLine(button, "setup_copied");
  // Selected either way, so Ctrl+C works where the clipboard is not granted to the page.
  field.select();
  navigator.clipboard?.writeText(field.value).then(copied, () => undefined);
}

export function bindInstallScreen(): void {
  byId("claude-install-btn")?.addEventListener("click", () => {
    if (hasBridge()) void install();
  });
  byId("claude-install-retry")?.addEventListener("click", () => location.reload());
  byId("claude-install-check")?.addEventListener("click", () => void checkAgain());
  byId("claude-install-copy")?.addEventListener("click", copyCommand);
}
