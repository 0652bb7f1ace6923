// Reacts to every authentication change: no user, an unverified user, or a verified user whose
// session then starts with the sign-in sequence.
import type { CloudUser } from "../cloud/auth";
import { showVerifyScreen } from "../screens/verifyScreen";
import { page } from "./pageState";
import { currentScreen, setCloudStatus, showScreen } from "./screens";
import { runSignInSequence } from "./signInSequence";
import { signInDeps, stopSession } from "./session";

let generation = 0;

/**
 * The sequence shows the session's first screen itself; one that ended without doing so (a set-up
 * step that failed) must not leave the person on the start screen, which has nothing to use.
 */
function leaveStartScreen(isCurrent: () => boolean): void {
  if (isCurrent() && currentScreen() === "start-section") showScreen("dashboard-section");
}

export function handleAuthState(user: CloudUser | null): void {
  const mine = ++generation;
  const isCurrent = (): boolean => mine === generation;
  // Whatever ran for the previous state ends here, also while its sign-in sequence is still waiting.
  stopSession();

  if (!user) {
    page.currentUser = null;
    setCloudStatus(false);
    showScreen("login-section");
    return;
  }
  if (!user.emailVerified) {
    page.currentUser = null;
    setCloudStatus(true);
    showVerifyScreen(user.email);
    return;
  }
  page.currentUser = user;
  setCloudStatus(true);
  runSignInSequence(user, signInDeps(), isCurrent).then(
    (outcome) => {
      console.info("[signIn] Sequence ended:", outcome);
      leaveStartScreen(isCurrent);
    },
    (err: unknown) => {
      console.error("[signIn] Sequence failed:", err);
      leaveStartScreen(isCurrent);
    },
  );
}
