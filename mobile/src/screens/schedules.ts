// Later, from the phone: a prompt scheduled for one project, an alert (a standing question a desktop
// answers with web search at its minute), the alerts set, and their latest answers.
import "./schedules.css";
import { watchDesktops } from "../desktopsCloud";
import { el, errorText, topBar } from "../dom";
import { translate } from "../i18n";
import type { Screen } from "../router";
import { addAlert, addSchedule, deleteAlert, watchAlertMessages, watchAlerts, watchOwnProjects, watchSchedules } from "../schedulesCloud";
import { alertFields, scheduleFields, type Alert, type AlertMessage, type FormProblem, type Repeat, type Schedule } from "../schedulesModel";

const kWeekdayKeys = ["phone_sched_sun", "phone_sched_mon", "phone_sched_tue", "phone_sched_wed", "phone_sched_thu", "phone_sched_fri", "phone_sched_sat"] as const;

const problemText = (p: FormProblem): string => translate(`phone_sched_problem_${p}`);

function field(label: string, input: HTMLElement): HTMLElement {
  return el("label", { class: "sched-field" }, el("span", { text: label }), input);
}

function when(ms: number | null): string {
  return ms === null ? "" : new Date(ms).toLocaleString();
}

function scheduleRow(s: Schedule): HTMLElement {
  const known = s.status === "pending" || s.status === "executed" || s.status === "refused";
  const word = known ? translate(`phone_sched_status_${s.status}`) : s.status;
  const state = s.status === "refused" && s.refusedReason ? `${word} (${s.refusedReason})` : word;
  return el("li", { class: "sched-row", attrs: { "data-id": s.id, "data-status": s.status } }, el("span", { class: "name", text: s.message }), el("span", { class: "muted", text: `${when(s.scheduledAtMs)} · ${state}` }));
}

function answerView(m: AlertMessage): HTMLElement {
  return el(
    "li",
    { class: `sched-answer ${m.role}`, attrs: { "data-id": m.id, "data-alert": m.alertId, "data-role": m.role } },
    el("p", { class: "muted", text: `${m.title || translate("phone_sched_alert")} · ${when(m.timeMs)}` }),
    el("p", { class: "sched-answer-text", text: m.text }),
  );
}

export function schedulesScreen(): Screen {
  const stops: (() => void)[] = [];

  // A scheduled prompt.
  const project = el("select", { attrs: { id: "sched-project" } });
  const prompt = el("textarea", { attrs: { id: "sched-message", rows: "2" } });
  const at = el("input", { attrs: { id: "sched-at", type: "datetime-local" } });
  const saveSchedule = el("button", { text: translate("phone_sched_save_schedule"), attrs: { id: "sched-save", type: "submit" } });
  const scheduleNote = el("p", { class: "error", attrs: { id: "sched-error", role: "alert" } });
  const schedules = el("ul", { class: "team-list", attrs: { id: "sched-list" } });
  const scheduleForm = el(
    "form",
    { class: "panel" },
    el("h2", { text: translate("phone_sched_schedule_title") }),
    field(translate("phone_sched_project"), project),
    field(translate("phone_sched_message"), prompt),
    field(translate("phone_sched_when"), at),
    saveSchedule,
    scheduleNote,
    schedules,
  );
  let stopSchedules: (() => void) | null = null;
  const followSchedules = (): void => {
    stopSchedules?.();
    stopSchedules = project.value
      ? watchSchedules(project.value, (list) => schedules.replaceChildren(...list.map(scheduleRow)), (e) => (scheduleNote.textContent = e.message))
      : null;
  };
  project.addEventListener("change", followSchedules);
  stops.push(
    watchOwnProjects(
      (projects) => {
        const chosen = project.value;
        project.replaceChildren(...projects.map((p) => el("option", { text: p.name, attrs: { value: p.id } })));
        if (projects.some((p) => p.id === chosen)) project.value = chosen;
        if (project.value !== chosen || !stopSchedules) followSchedules();
      },
      (e) => (scheduleNote.textContent = e.message),
    ),
    () => stopSchedules?.(),
  );
  scheduleForm.addEventListener("submit", (event) => {
    event.preventDefault();
    const checked = scheduleFields({ projectId: project.value, message: prompt.value, scheduledAt: at.value ? new Date(at.value).getTime() : NaN });
    if ("problem" in checked) {
      scheduleNote.textContent = problemText(checked.problem);
      return;
    }
    saveSchedule.disabled = true;
    scheduleNote.textContent = "";
    addSchedule(project.value, checked.message, checked.scheduledAt)
      .then(() => (prompt.value = ""))
      .catch((e: unknown) => (scheduleNote.textContent = translate("phone_sched_failed", { error: errorText(e) })))
      .finally(() => (saveSchedule.disabled = false));
  });

  // An alert.
  const desktop = el("select", { attrs: { id: "alert-desktop" } });
  const title = el("input", { attrs: { id: "alert-title", type: "text" } });
  const question = el("textarea", { attrs: { id: "alert-message", rows: "2" } });
  const time = el("input", { attrs: { id: "alert-time", type: "time" } });
  const repeat = el(
    "select",
    { attrs: { id: "alert-repeat" } },
    ...(["daily", "once", "weekly"] as const).map((r) => el("option", { text: translate(`phone_sched_repeat_${r}`), attrs: { value: r } })),
  );
  const onceDate = el("input", { attrs: { id: "alert-date", type: "date" } });
  const days = kWeekdayKeys.map((key, i) => el("label", { class: "sched-day" }, el("input", { attrs: { type: "checkbox", value: String(i) } }), translate(key)));
  const dayRow = el("div", { class: "sched-days", attrs: { id: "alert-days" } }, ...days);
  const dateField = field(translate("phone_sched_date"), onceDate);
  const showRepeat = (): void => {
    dateField.hidden = repeat.value !== "once";
    dayRow.hidden = repeat.value !== "weekly";
  };
  repeat.addEventListener("change", showRepeat);
  showRepeat();
  const saveAlert = el("button", { text: translate("phone_sched_save_alert"), attrs: { id: "alert-save", type: "submit" } });
  const alertNote = el("p", { class: "error", attrs: { id: "alert-error", role: "alert" } });
  const alertForm = el(
    "form",
    { class: "panel" },
    el("h2", { text: translate("phone_sched_alert_title") }),
    field(translate("phone_desktop"), desktop),
    field(translate("phone_sched_alert_name"), title),
    field(translate("phone_sched_question"), question),
    field(translate("phone_sched_time"), time),
    field(translate("phone_sched_repeat"), repeat),
    dateField,
    dayRow,
    saveAlert,
    alertNote,
  );
  stops.push(
    watchDesktops(
      (list) => {
        const chosen = desktop.value;
        desktop.replaceChildren(...list.map((d) => el("option", { text: d.name, attrs: { value: d.id } })));
        if (list.some((d) => d.id === chosen)) desktop.value = chosen;
      },
      (e) => (alertNote.textContent = e.message),
    ),
  );
  alertForm.addEventListener("submit", (event) => {
    event.preventDefault();
    const checked = alertFields({
      desktopId: desktop.value,
      title: title.value,
      message: question.value,
      time: time.value,
      repeat: repeat.value as Repeat,
      onceDate: onceDate.value,
      weekdays: days.flatMap((d) => {
        const box = d.querySelector("input");
        return box?.checked ? [Number(box.value)] : [];
      }),
    });
    if ("problem" in checked) {
      alertNote.textContent = problemText(checked.problem);
      return;
    }
    saveAlert.disabled = true;
    alertNote.textContent = "";
    addAlert(checked.fields as { desktopId: string; message: string })
      .then(() => {
        question.value = "";
        title.value = "";
      })
      .catch((e: unknown) => (alertNote.textContent = translate("phone_sched_failed", { error: errorText(e) })))
      .finally(() => (saveAlert.disabled = false));
  });

  // The alerts set, and their answers.
  const alerts = el("ul", { class: "team-list", attrs: { id: "alert-list" } });
  const answers = el("ul", { class: "sched-answers", attrs: { id: "alert-answers" } });
  const listNote = el("p", { class: "error", attrs: { role: "alert" } });
  const alertRow = (a: Alert): HTMLElement => {
    const remove = el("button", { class: "secondary", text: translate("phone_sched_delete"), attrs: { type: "button" } });
    remove.addEventListener("click", () => {
      deleteAlert(a.id).catch((e: unknown) => (listNote.textContent = errorText(e)));
    });
    const label = `${a.time} · ${translate(`phone_sched_repeat_${a.repeat === "once" || a.repeat === "weekly" ? a.repeat : "daily"}`)}${a.enabled ? "" : ` · ${translate("phone_sched_off")}`}`;
    return el("li", { class: "sched-row", attrs: { "data-id": a.id } }, el("span", { class: "name", text: a.title || a.message }), el("span", { class: "muted", text: label }), remove);
  };
  stops.push(
    watchAlerts((list) => alerts.replaceChildren(...list.map(alertRow)), (e) => (listNote.textContent = e.message)),
    watchAlertMessages(
      (list) => {
        answers.replaceChildren(...list.map(answerView));
        if (!list.length) answers.append(el("li", { class: "muted", text: translate("phone_sched_no_answers") }));
      },
      (e) => (listNote.textContent = e.message),
    ),
  );

  const element = el(
    "main",
    { class: "screen sched" },
    topBar(translate("phone_sched_title"), "#/"),
    el(
      "div",
      { class: "sched-body" },
      scheduleForm,
      alertForm,
      el("section", { class: "panel" }, el("h2", { text: translate("phone_sched_alerts") }), alerts, listNote),
      el("section", { class: "panel" }, el("h2", { text: translate("phone_sched_answers") }), answers),
    ),
  );
  return { element, dispose: () => stops.forEach((stop) => stop()) };
}
