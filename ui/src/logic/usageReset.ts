// Notices when a usage window has started over: its reset time moved and nothing of it is used yet.
// The first usage seen after the program starts only sets the baseline, so a start never reports.

export interface UsageWindow {
  resets_at?: unknown;
  utilization?: unknown;
}

export interface UsageAlertFields {
  fiveHourResetsAt?: string;
  sevenDayResetsAt?: string;
}

function resetsAt(window: unknown): string | null {
  if (window === null || typeof window !== "object") return null;
  const value = (window as UsageWindow).resets_at;
  return typeof value === "string" && value !== "" ? value : null;
}

function utilization(window: unknown): number | null {
  if (window === null || typeof window !== "object") return null;
  const value = (window as UsageWindow).utilization;
  return typeof value === "number" ? value : null;
}

export class UsageResetTracker {
  private fiveHour: string | null = null;
  private sevenDay: string | null = null;

  /** Records the usage result; returns the fields to report when a window has started over. */
  check(usage: Record<string, unknown>): UsageAlertFields | null {
    const five = usage["five_hour"];
    const seven = usage["seven_day"];
    if (this.fiveHour === null && this.sevenDay === null) {
      this.fiveHour = resetsAt(five);
      this.sevenDay = resetsAt(seven);
      return null;
    }
    const report: UsageAlertFields = {};
    const newFive = resetsAt(five);
    const newSeven = resetsAt(seven);
    if (newFive !== null && newFive !== this.fiveHour && utilization(five) === 0) report.fiveHourResetsAt = newFive;
    if (newSeven !== null && newSeven !== this.sevenDay && utilization(seven) === 0) report.sevenDayResetsAt = newSeven;
    this.fiveHour = newFive;
    this.sevenDay = newSeven;
    return Object.keys(report).length > 0 ? report : null;
  }
}
