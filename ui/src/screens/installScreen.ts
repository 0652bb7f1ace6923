// The install screen: installs Claude Code through the host with its progress in a live log; success
// reloads the page so the sign-in sequence checks again, failure offers Retry (which also reloads).
import { Channel, errorText, hasBridge } from "../host/bridge";
import { translate } from "../i18n";
import { installClaude, type SetupEvent } from "../host/setupCommands";
import { appendSetupLog, showSetupStatus } from "./setupCommands";

const kReloadAfterInstallMs = 1_500;

function byId(id: string): HTMLElement | null {
  return document.getElementById(id);
}

async function install(): Promise<void> {
  const button = byId("claude-install-btn");
  const progress = byId("claude-install-progress");
  const log = byId("claude-install-log");
  const status = byId("claude-install-status");
  const retry = byId("claude-install-retry");
  if (!log || !status || !retry) return;
  button?.classList.add("hidden");
  progress?.classList.remove("hidden");
  status.classList.add("hidden");
  retry.classList.add("hidden");
  log.textContent = "";
  appendSetupLog(log, translate("claude_install_installing"));

  let succeeded = false;
  const channel = new Channel<SetupEvent>((event) => {
    if (event.type === "progress" && typeof event.message === "string") {
      appendSetupLog(log, event.message);
    } else if (event.type === "done" && event.success === true && !succeeded) {
      succeeded = true;
      showSetupStatus(status, translate("claude_install_success"), "success");
      setTimeout(() => location.reload(), kReloadAfterInstallMs);
    }
  });
  try {
    await installClaude(channel);
    // An installer that ended without reporting success did not install anything usable.
    if (!succeeded) throw new Error("the installer did not report success");
  } catch (err) {
    if (succeeded) return;
    console.warn("[install] install_claude failed:", errorText(err));
    showSetupStatus(status, translate("claude_install_failed"), "error");
    retry.classList.remove("hidden");
  }
}

export function bindInstallScreen(): void {
  byId("claude-install-btn")?.addEventListener("click", () => {
    if (hasBridge()) void install();
  });
  byId("claude-install-retry")?.addEventListener("click", () => location.reload());
}
