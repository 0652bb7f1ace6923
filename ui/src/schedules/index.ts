// Schedules and alerts: loading this module installs the two runners into the sign-in sequence.
import { installHooks } from "../app/hooks";
import { startAlertRunner } from "./alertSession";
import { startScheduleRunner } from "./scheduleSession";

installHooks({ startScheduleRunner, startAlertRunner });
