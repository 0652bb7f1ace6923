// The Usage section of the settings panel: refreshed at sign-in, every 5 minutes and by its button;
// each successful refresh is also checked for a usage window that has just started over.
import type { SessionContext } from "../app/hooks";
import { sessionResources } from "../app/sessionResources";
import { getUsage } from "../host/hostCommands";
import { translate } from "../i18n";
import { resetText, usageRows, type UsageRow } from "../logic/usageDisplay";
import { checkUsageReset } from "../presence/usageRequests";

const kUsagePollMs = 300_000;

function content(): HTMLElement | null {
  return document.getElementById("usage-content");
}

function line(className: string, key: string): HTMLElement {
  const el = document.createElement("div");
  el.className = className;
  el.setAttribute("data-i18n", key);
  el.textContent = translate(key);
  return el;
}

function item(row: UsageRow, now: number): HTMLElement {
  const el = document.createElement("div");
  el.className = "usage-item";
  el.dataset["window"] = row.key;
  const header = document.createElement("div");
  header.className = "usage-header";
  const label = document.createElement("span");
  label.textContent = `${translate(row.label)}: ${row.bar.percent}%`;
  header.appendChild(label);
  const reset = row.resetsAt ? resetText(row.resetsAt, now) : null;
  if (reset) {
    const right = document.createElement("span");
    right.className = "usage-reset";
    const time = reset.key === "usage_reset_soon" ? null : translate(reset.key, reset.params);
    right.textContent = time === null ? translate("usage_reset_soon") : translate("usage_resets_in", { time });
    header.appendChild(right);
  }
  const bar = document.createElement("div");
  bar.className = "usage-bar";
  const fill = document.createElement("div");
  fill.className = `usage-bar-fill usage-${row.bar.colour}`;
  fill.style.width = `${row.bar.width}%`;
  bar.appendChild(fill);
  el.append(header, bar);
  return el;
}

export function drawUsage(usage: Record<string, unknown>): void {
  const box = content();
  if (!box) return;
  const rows = usageRows(usage);
  const now = Date.now();
  box.replaceChildren(...(rows.length ? rows.map((r) => item(r, now)) : [line("settings-hint", "usage_no_data")]));
}

export async function refreshUsage(): Promise<void> {
  content()?.replaceChildren(line("settings-hint", "usage_loading"));
  let usage: Record<string, unknown>;
  try {
    usage = await getUsage();
  } catch (err) {
    console.warn("[Usage] Refresh failed:", err);
    content()?.replaceChildren(line("usage-error", "usage_error"));
    return;
  }
  drawUsage(usage);
  await checkUsageReset(usage);
}

export function startUsagePoll(_ctx: SessionContext): void {
  void refreshUsage();
  const timer = window.setInterval(() => void refreshUsage(), kUsagePollMs);
  sessionResources.track("usagePoll", () => window.clearInterval(timer));
}

export function bindUsageRefresh(): void {
  document.getElementById("settings-refresh-usage")?.addEventListener("click", () => void refreshUsage());
}
