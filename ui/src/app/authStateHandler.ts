// Reacts to every authentication change: no user, an unverified user, or a verified user whose
// session then starts with the sign-in sequence.
import type { CloudUser } from "../cloud/auth";
import { showVerifyScreen } from "../screens/verifyScreen";
import { page } from "./pageState";
import { setCloudStatus, showScreen } from "./screens";
import { runSignInSequence } from "./signInSequence";
import { signInDeps, stopSession } from "./session";

let generation = 0;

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
    (outcome) => console.info("[signIn] Sequence ended:", outcome),
    (err: unknown) => console.error("[signIn] Sequence failed:", err),
  );
}
