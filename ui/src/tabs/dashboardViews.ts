// Binds the dashboard's tabs, panels, conversation bars and composers once the page starts, and keeps
// the model toggle in step with model changes made elsewhere.
import { pageHooks, installPageHooks } from "../app/pageHooks";
import { sessionHooks, installSessionHooks } from "../app/sessionHooks";
import { bindMainComposer } from "../composer/composer";
import { redrawModelToggle } from "../composer/modelToggle";
import { bindMainCompactBanner } from "../view/compactBanner";
import { bindTodoPanel } from "../view/todos";
import { bindMainHeaderButtons } from "./conversationButtons";
import { bindProjectList } from "./projectList";
import "./panels";
import { viewActions } from "./viewActions";

const previousStaticHandlers = pageHooks.bindStaticHandlers;
installPageHooks({
  bindStaticHandlers: () => {
    previousStaticHandlers();
    bindMainHeaderButtons();
    bindMainCompactBanner((projectId) => void viewActions.compactConversation(projectId));
    bindTodoPanel();
    bindProjectList();
    bindMainComposer();
  },
});

const previousModelAdopted = sessionHooks.onModelAdopted;
const previousFillSettings = sessionHooks.fillSettingsPanel;
installSessionHooks({
  onModelAdopted: (model) => {
    previousModelAdopted(model);
    redrawModelToggle();
  },
  // The loaded settings name the model the toggle shows.
  fillSettingsPanel: (ctx, settings) => {
    previousFillSettings(ctx, settings);
    redrawModelToggle();
  },
});
