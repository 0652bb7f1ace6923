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

installCloudStorageNotice();

startPage().catch((err: unknown) => console.error("[startup] Page start failed:", err));
