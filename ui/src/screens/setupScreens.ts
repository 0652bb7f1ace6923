// The set-up screens plug into the page: their handlers bind with the other static handlers, and the
// onboarding screen takes the sign-in sequence's onboarding step.
import { installHooks, joinHooks } from "../app/hooks";
import { bindAuthScreen } from "./authScreen";
import { bindEmptyDashboard } from "./emptyDashboard";
import { bindInstallScreen } from "./installScreen";
import { bindOnboardingScreen, runOnboarding } from "./onboardingScreen";
import "./setup.css";

joinHooks({
  bindStaticHandlers: () => {
    bindInstallScreen();
    bindAuthScreen();
    bindOnboardingScreen();
    bindEmptyDashboard();
    // Bound after start-up's own defaults, so this onboarding replaces the interim one.
    installHooks({ runOnboarding: () => runOnboarding() });
  },
});
