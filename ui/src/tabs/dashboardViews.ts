// Binds the dashboard's tabs, panels, conversation bars and composers once the page starts, and keeps
// the model toggle in step with model changes made elsewhere.
import { joinHooks } from "../app/hooks";
import { bindMainComposer } from "../composer/composer";
import { redrawModelToggle } from "../composer/modelToggle";
import { bindMainCompactBanner } from "../view/compactBanner";
import { bindTodoPanel } from "../view/todos";
import { bindMainHeaderButtons } from "./conversationButtons";
import { bindProjectList } from "./projectList";
import "./panels";
import { viewActions } from "./viewActions";

joinHooks({
  bindStaticHandlers: () => {
    bindMainHeaderButtons();
    bindMainCompactBanner((projectId) => void viewActions.compactConversation(projectId));
    bindTodoPanel();
    bindProjectList();
    bindMainComposer();
  },
});

joinHooks({
  onModelAdopted: () => redrawModelToggle(),
  // The loaded settings name the model the toggle shows.
  fillSettingsPanel: () => redrawModelToggle(),
});
