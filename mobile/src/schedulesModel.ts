// Scheduled prompts and alerts as the phone writes and reads them: the fields a form turns into (or
// why it cannot), and the stored documents read field by field.
import { millisOf, textOr } from "../../ui/src/logic/cloudValues";

type Data = Record<string, unknown>;

export type Repeat = "daily" | "once" | "weekly";

export interface AlertForm {
  desktopId: string;
  title: string;
  message: string;
  /** From a time input: "HH:MM". */
  time: string;
  repeat: Repeat;
  /** "YYYY-MM-DD", for a one-off alert. */
  onceDate: string;
  weekdays: number[];
}

/** A text key of what is missing, for the form to say. */
export type FormProblem = "no_desktop" | "no_message" | "bad_time" | "no_date" | "no_weekday" | "no_project";

/** The alert's own fields (without signature and times the server sets), or what is wrong with the form. */
export function alertFields(form: AlertForm): { fields: Data } | { problem: FormProblem } {
  const message = form.message.trim();
  if (!form.desktopId) return { problem: "no_desktop" };
  if (!message) return { problem: "no_message" };
  // The desktop compares "HH:MM" with two digits each; "9:05" would never fire.
  if (!/^([01]\d|2[0-3]):[0-5]\d$/.test(form.time)) return { problem: "bad_time" };
  const fields: Data = { enabled: true, desktopId: form.desktopId, title: form.title.trim(), message, time: form.time };
  if (form.repeat === "once") {
    if (!/^\d{4}-\d{2}-\d{2}$/.test(form.onceDate)) return { problem: "no_date" };
    fields.repeat = "once";
    fields.onceDate = form.onceDate;
  } else if (form.repeat === "weekly") {
    const days = [...new Set(form.weekdays.filter((d) => Number.isInteger(d) && d >= 0 && d <= 6))].sort();
    if (!days.length) return { problem: "no_weekday" };
    fields.repeat = "weekly";
    fields.weekdays = days;
  }
  return { fields };
}

export interface ScheduleForm {
  projectId: string;
  message: string;
  /** Milliseconds of the chosen local date and time; NaN when none was chosen. */
  scheduledAt: number;
}

export function scheduleFields(form: ScheduleForm): { message: string; scheduledAt: number } | { problem: FormProblem } {
  const message = form.message.trim();
  if (!form.projectId) return { problem: "no_project" };
  if (!message) return { problem: "no_message" };
  if (!Number.isFinite(form.scheduledAt)) return { problem: "bad_time" };
  return { message, scheduledAt: Math.trunc(form.scheduledAt) };
}

export interface Alert {
  id: string;
  title: string;
  message: string;
  time: string;
  repeat: string;
  enabled: boolean;
  desktopId: string;
}

export function readAlert(id: string, data: Data): Alert {
  return {
    id,
    title: textOr(data.title, ""),
    message: textOr(data.message, ""),
    time: textOr(data.time, ""),
    repeat: textOr(data.repeat, ""),
    enabled: data.enabled === true,
    desktopId: textOr(data.desktopId, ""),
  };
}

export interface AlertMessage {
  id: string;
  alertId: string;
  role: "user" | "assistant" | "error";
  title: string;
  text: string;
  timeMs: number | null;
}

export function readAlertMessage(id: string, data: Data): AlertMessage | null {
  const role = data.role === "user" || data.role === "assistant" || data.role === "error" ? data.role : null;
  if (!role) return null;
  return { id, alertId: textOr(data.alertId, ""), role, title: textOr(data.title, ""), text: textOr(data.text, ""), timeMs: millisOf(data.time) };
}

export interface Schedule {
  id: string;
  message: string;
  scheduledAtMs: number | null;
  status: string;
  refusedReason: string;
}

export function readSchedule(id: string, data: Data): Schedule {
  return {
    id,
    message: textOr(data.message, ""),
    scheduledAtMs: millisOf(data.scheduledAt),
    status: textOr(data.status, ""),
    refusedReason: textOr(data.refusedReason, ""),
  };
}
