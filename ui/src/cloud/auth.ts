// The Authentication operations the page uses. Callers see plain user records and the service's own
// error messages, never SDK types.
import {
  confirmPasswordReset,
  createUserWithEmailAndPassword,
  onAuthStateChanged,
  reload,
  sendEmailVerification,
  sendPasswordResetEmail,
  signInWithEmailAndPassword,
  signOut,
  type User,
} from "firebase/auth";
import { cloud } from "./cloudApp";

export interface CloudUser {
  uid: string;
  email: string;
  emailVerified: boolean;
  displayName: string | null;
}

function toCloudUser(user: User): CloudUser {
  return {
    uid: user.uid,
    email: user.email ?? "",
    emailVerified: user.emailVerified,
    displayName: user.displayName,
  };
}

/** Called with the restored user (or null) once persistence is read, then at every sign-in and out. */
export function onAuthState(handler: (user: CloudUser | null) => void): () => void {
  return onAuthStateChanged(cloud().auth, (user) => handler(user ? toCloudUser(user) : null));
}

export async function createAccount(email: string, password: string): Promise<CloudUser> {
  const cred = await createUserWithEmailAndPassword(cloud().auth, email, password);
  return toCloudUser(cred.user);
}

export async function signInWithPassword(email: string, password: string): Promise<CloudUser> {
  const cred = await signInWithEmailAndPassword(cloud().auth, email, password);
  return toCloudUser(cred.user);
}

export async function signOutUser(): Promise<void> {
  await signOut(cloud().auth);
}

function requireUser(): User {
  const user = cloud().auth.currentUser;
  if (!user) throw new Error("Not signed in");
  return user;
}

/** Sends the verification e-mail to the signed-in user; the link leads to `continueUrl` afterwards. */
export async function sendVerificationEmail(continueUrl: string): Promise<void> {
  await sendEmailVerification(requireUser(), { url: continueUrl });
}

export async function sendPasswordReset(email: string): Promise<void> {
  await sendPasswordResetEmail(cloud().auth, email);
}

/** Sets a new password with a reset code (the code from the reset link). */
export async function setPasswordWithResetCode(code: string, newPassword: string): Promise<void> {
  await confirmPasswordReset(cloud().auth, code, newPassword);
}

/** Re-reads the signed-in user from the service (to see a verification done elsewhere). */
export async function reloadCurrentUser(): Promise<CloudUser> {
  const user = requireUser();
  await reload(user);
  const fresh = cloud().auth.currentUser ?? user;
  // The ID token still says "not verified" until it is renewed, and the cloud's rules read the token.
  if (fresh.emailVerified) await fresh.getIdToken(true);
  return toCloudUser(fresh);
}
