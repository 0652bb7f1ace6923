// Schedules and alerts: loading this module installs the two runners into the sign-in sequence.
import { installSessionHooks } from "../app/sessionHooks";
import { startAlertRunner } from "./alertSession";
import { startScheduleRunner } from "./scheduleSession";

installSessionHooks({ startScheduleRunner, startAlertRunner });
