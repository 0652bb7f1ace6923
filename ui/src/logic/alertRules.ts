// When an alert fires and when a scheduled prompt is due, as pure functions of the document and the
// local time, shared by the desktop's runners and the phone's screens. Alerts fire at their minute of
// local time; a one-off, weekly, monthly or yearly alert also at its day; none after its end date.

import { isRecord, millisOf, textList, textOrNull } from "./cloudValues";
import { isPermissionMode, type PermissionMode } from "./permissionMode";

/** Two checks within one minute (a timer that drifts) fire an alert once. */
export const kAlertGuardMs = 120_000;

/** The local calendar facts a rule is checked against. */
export interface LocalMoment {
  /** "HH:MM", both with two digits, hours 00 to 23. */
  hhmm: string;
  /** "YYYY-MM-DD". */
  date: string;
  /** 0 for Sunday to 6 for Saturday. */
  weekday: number;
  dayOfMonth: number;
  /** "MM-DD". */
  monthDay: string;
}

const two = (n: number): string => String(n).padStart(2, "0");

export function localMoment(now: Date): LocalMoment {
  const month = two(now.getMonth() + 1);
  const day = two(now.getDate());
  return {
    hhmm: `${two(now.getHours())}:${two(now.getMinutes())}`,
    date: `${String(now.getFullYear()).padStart(4, "0")}-${month}-${day}`,
    weekday: now.getDay(),
    dayOfMonth: now.getDate(),
    monthDay: `${month}-${day}`,
  };
}

/** An alert document's timing fields, each read only when it has the expected type. */
export interface AlertTiming {
  time: string | null;
  repeat: string | null;
  onceDate: string | null;
  weekdays: number[];
  /** `daysOfMonth`, or `dayOfMonth` alone when that list is missing. */
  daysOfMonth: number[];
  monthDay: string | null;
  excludeDates: string[];
  endDate: string | null;
  lastExecutedAt: number | null;
}

function numberList(value: unknown): number[] {
  return Array.isArray(value) ? value.filter((v): v is number => typeof v === "number") : [];
}

export function readAlertTiming(data: Readonly<Record<string, unknown>>): AlertTiming {
  const days = data["daysOfMonth"];
  const single = data["dayOfMonth"];
  return {
    time: textOrNull(data["time"]),
    repeat: textOrNull(data["repeat"]),
    onceDate: textOrNull(data["onceDate"]),
    weekdays: numberList(data["weekdays"]),
    daysOfMonth: Array.isArray(days) ? numberList(days) : typeof single === "number" ? [single] : [],
    monthDay: textOrNull(data["monthDay"]),
    excludeDates: textList(data["excludeDates"]),
    endDate: textOrNull(data["endDate"]),
    lastExecutedAt: millisOf(data["lastExecutedAt"]),
  };
}

/** The end of `endDate`'s day (23:59:59 local time) in ms, or null when it is not three parts. */
function endOfDay(endDate: string): number | null {
  const parts = endDate.split("-");
  if (parts.length !== 3) return null;
  const [y, m, d] = parts.map(Number) as [number, number, number];
  const end = new Date(y, m - 1, d, 23, 59, 59).getTime();
  return Number.isNaN(end) ? null : end;
}

/** Whether the alert fires at `now`; a matching minute that one of the exclusions holds for does not. */
export function isAlertDue(alert: AlertTiming, now: Date): boolean {
  const at = localMoment(now);
  if (alert.time !== at.hhmm) return false;
  switch (alert.repeat) {
    case "once":
      if (alert.onceDate !== null && alert.onceDate !== at.date) return false;
      break;
    case "weekly":
      if (!alert.weekdays.includes(at.weekday)) return false;
      break;
    case "monthly":
      if (!alert.daysOfMonth.includes(at.dayOfMonth)) return false;
      break;
    case "yearly":
      if (alert.monthDay !== at.monthDay) return false;
      break;
    default:
      break;
  }
  if (alert.excludeDates.includes(at.date)) return false;
  if (alert.endDate !== null) {
    const end = endOfDay(alert.endDate);
    if (end !== null && end < now.getTime()) return false;
  }
  if (alert.lastExecutedAt !== null && now.getTime() - alert.lastExecutedAt < kAlertGuardMs) return false;
  return true;
}

/** A scheduled prompt as the runner acts on it; null when the document lacks what it needs. */
export interface ScheduleEntry {
  message: string;
  scheduledAt: number;
  /**
   * The `permissionMode` field as written (it is signed as written): empty when the schedule made no
   * choice (the run is then read-only); see scheduleRunMode.
   */
  permissionMode: string;
}

export function readSchedule(data: unknown): ScheduleEntry | null {
  if (!isRecord(data)) return null;
  const message = textOrNull(data["message"]);
  const scheduledAt = millisOf(data["scheduledAt"]);
  if (message === null || message.trim() === "" || scheduledAt === null) return null;
  const mode = data["permissionMode"];
  return { message, scheduledAt, permissionMode: typeof mode === "string" ? mode : "" };
}

/** The run's mode: read-only unless the schedule chose another; null for a value no client writes. */
export function scheduleRunMode(entry: ScheduleEntry): PermissionMode | null {
  if (entry.permissionMode === "") return "read_only";
  return isPermissionMode(entry.permissionMode) ? entry.permissionMode : null;
}

/** Pending and its time has come, however long ago (a desktop that was off sends it at its first check). */
export function isScheduleDue(data: unknown, nowMs: number): boolean {
  if (!isRecord(data) || data["status"] !== "pending") return false;
  const entry = readSchedule(data);
  return entry !== null && entry.scheduledAt <= nowMs;
}
