import "./styles/theme.css";
import "./presence";
import "./pairing";
import "./settings";
import "./mcp";
import "./tabs/dashboardViews";
import "./remote";
import "./teams";
import "./schedules";
import "./update";
import "./screens/setupScreens";
import { installCloudStorageNotice } from "./app/cloudStorageNotice";
import { startPage } from "./app/startup";
import { installCaretRest } from "./composer/caretRest";

installCloudStorageNotice();
installCaretRest();

startPage().catch((err: unknown) => console.error("[startup] Page start failed:", err));
