// How the settings panel shows one usage window: the rounded percentage, the bar's width and colour,
// and the time until the window resets.

export const kUsageWindows = [
  { key: "five_hour", label: "usage_5h" },
  { key: "seven_day", label: "usage_7d" },
  { key: "seven_day_sonnet", label: "usage_7d_sonnet" },
  { key: "seven_day_opus", label: "usage_7d_opus" },
] as const;

export interface UsageBar {
  percent: number;
  width: number;
  colour: "red" | "yellow" | "green";
}

/** The colour follows the utilization itself: 79.6% reads "80%" but stays yellow. */
export function usageBar(utilization: number): UsageBar {
  const percent = Math.round(utilization);
  const colour = utilization >= 80 ? "red" : utilization >= 50 ? "yellow" : "green";
  return { percent, width: Math.max(0, Math.min(100, utilization)), colour };
}

export type ResetText =
  | { key: "usage_reset_soon" }
  | { key: "usage_reset_days"; params: { days: number; hours: number } }
  | { key: "usage_reset_hours"; params: { hours: number; mins: number } };

/** The time until `resetsAt`, or null when it is not a readable time. */
export function resetText(resetsAt: string, nowMs: number): ResetText | null {
  const at = Date.parse(resetsAt);
  if (Number.isNaN(at)) return null;
  const diff = at - nowMs;
  if (diff <= 0) return { key: "usage_reset_soon" };
  const totalMinutes = Math.floor(diff / 60_000);
  const hours = Math.floor(totalMinutes / 60);
  const mins = totalMinutes % 60;
  if (hours >= 24) return { key: "usage_reset_days", params: { days: Math.floor(hours / 24), hours: hours % 24 } };
  return { key: "usage_reset_hours", params: { hours, mins } };
}

export interface UsageRow {
  key: string;
  label: string;
  bar: UsageBar;
  resetsAt: string | null;
}

/** The windows present in a usage result, in display order; malformed ones are left out. */
export function usageRows(usage: Record<string, unknown>): UsageRow[] {
  const rows: UsageRow[] = [];
  for (const { key, label } of kUsageWindows) {
    const window = usage[key];
    if (window === null || typeof window !== "object") continue;
    const { utilization, resets_at } = window as { utilization?: unknown; resets_at?: unknown };
    if (typeof utilization !== "number" || !Number.isFinite(utilization)) continue;
    rows.push({ key, label, bar: usageBar(utilization), resetsAt: typeof resets_at === "string" && resets_at ? resets_at : null });
  }
  return rows;
}
