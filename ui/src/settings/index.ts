// Settings panel rows that start with the session: the usage display and its poll.
import "./settings.css";
import { installSessionHooks } from "../app/sessionHooks";
import { bindUsageRefresh, startUsagePoll } from "./usagePanel";

installSessionHooks({ startUsagePoll });
bindUsageRefresh();
