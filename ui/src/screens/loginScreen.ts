// The sign-in / sign-up screen and the password-reset dialog.
import {
  createAccount,
  sendPasswordReset,
  sendVerificationEmail,
  setPasswordWithResetCode,
  signInWithPassword,
} from "../cloud/auth";
import { errorText, hasBridge } from "../host/bridge";
import { localCloudPendingActions } from "../host/hostCommands";
import { resetCodeFrom } from "../logic/pendingReset";
import { translate } from "../i18n";
import { checkPassword, isStrongPassword } from "../logic/passwordRules";
import { emailActionUrl } from "../app/deployment";
import { kStorageKeys } from "../app/pageState";
import { showFormDialog } from "../widgets/dialog";

type Mode = "signin" | "signup";
let mode: Mode = "signin";

function el<T extends HTMLElement>(id: string): T {
  const found = document.getElementById(id);
  if (!found) throw new Error(`${id} missing`);
  return found as T;
}

function setKeyedText(element: HTMLElement, key: string): void {
  // Keyed, so a later language change keeps the text of the current mode.
  element.setAttribute("data-i18n", key);
  element.textContent = translate(key);
}

export function updatePasswordHints(): void {
  const checks = checkPassword(el<HTMLInputElement>("login-password").value);
  const hints: [string, boolean][] = [
    ["pw-hint-length", checks.length],
    ["pw-hint-letters", checks.letters],
    ["pw-hint-numbers", checks.numbers],
  ];
  for (const [id, met] of hints) {
    const hint = el(id);
    hint.classList.toggle("met", met);
    // Said in words as well as in colour and symbol, so an unmet rule never reads as merely dimmer.
    const icon = hint.querySelector(".pw-icon");
    if (icon) icon.textContent = met ? "✔" : "✗";
    const state = hint.querySelector<HTMLElement>(".pw-state");
    if (state) setKeyedText(state, met ? "pw_rule_met" : "pw_rule_unmet");
  }
}

function applyMode(): void {
  const signUp = mode === "signup";
  el("login-error").textContent = "";
  const confirm = el<HTMLInputElement>("login-confirm-password");
  confirm.value = "";
  confirm.classList.toggle("hidden", !signUp);
  el("password-strength").classList.toggle("hidden", !signUp);
  el("forgot-password-link").classList.toggle("hidden", signUp);
  setKeyedText(el("login-btn"), signUp ? "login_sign_up" : "login_sign_in");
  setKeyedText(el("login-toggle-link"), signUp ? "login_switch_to_signin" : "login_switch_to_signup");
  updatePasswordHints();
}

export async function submitLogin(): Promise<void> {
  const email = el<HTMLInputElement>("login-email").value.trim();
  const password = el<HTMLInputElement>("login-password").value;
  if (!email || !password) return;
  const error = el("login-error");
  if (mode === "signup") {
    if (password !== el<HTMLInputElement>("login-confirm-password").value) {
      error.textContent = translate("login_password_mismatch");
      return;
    }
    if (!isStrongPassword(password)) {
      error.textContent = translate("login_password_too_weak");
      return;
    }
  }
  const button = el<HTMLButtonElement>("login-btn");
  button.disabled = true;
  error.textContent = "";
  try {
    if (mode === "signup") {
      await createAccount(email, password);
      await sendVerificationEmail(emailActionUrl());
    } else {
      await signInWithPassword(email, password);
    }
    localStorage.setItem(kStorageKeys.email, email);
  } catch (err) {
    error.textContent = errorText(err);
  } finally {
    button.disabled = false;
  }
}

async function resetPassword(): Promise<void> {
  const title = translate("forgot_password_title");
  const values = await showFormDialog({
    title,
    fields: [
      {
        label: translate("forgot_password_email_label"),
        value: el<HTMLInputElement>("login-email").value,
        placeholder: "name@example.com",
      },
    ],
    confirmText: translate("forgot_password_send"),
    cancelText: translate("dialog_cancel"),
  });
  const email = values?.[0]?.trim();
  if (!email) return;
  let message: string;
  try {
    await sendPasswordReset(email);
    message = translate("forgot_password_sent", { email });
  } catch (err) {
    message = translate("forgot_password_failed", { error: errorText(err) });
    await showFormDialog({ title, message, confirmText: "OK" });
    return;
  }
  const code = await localResetCode(email);
  if (code === null) {
    await showFormDialog({ title, message, confirmText: "OK" });
    return;
  }
  await finishLocalReset(title, code);
}

/** The reset code the embedded local cloud holds for the address; null with a Firebase project. */
async function localResetCode(email: string): Promise<string | null> {
  if (!hasBridge()) return null;
  try {
    return resetCodeFrom(await localCloudPendingActions(email), Date.now());
  } catch {
    return null; // a Firebase build sends the e-mail itself
  }
}

/** The embedded cloud sends no e-mail, so the new password is set here. */
async function finishLocalReset(title: string, code: string): Promise<void> {
  for (;;) {
    const values = await showFormDialog({
      title,
      fields: [{ label: translate("forgot_password_local_label"), value: "", secret: true }],
      confirmText: "OK",
      cancelText: translate("dialog_cancel"),
    });
    const password = values?.[0];
    if (password === undefined) return;
    try {
      await setPasswordWithResetCode(code, password);
      await showFormDialog({ title, message: translate("forgot_password_changed"), confirmText: "OK" });
      return;
    } catch (err) {
      const again = await showFormDialog({
        title,
        message: translate("forgot_password_set_failed", { error: errorText(err) }),
        confirmText: "OK",
        cancelText: translate("dialog_cancel"),
      });
      if (again === null) return;
    }
  }
}

export function bindLoginScreen(): void {
  el("login-toggle-link").addEventListener("click", (e) => {
    e.preventDefault();
    mode = mode === "signin" ? "signup" : "signin";
    applyMode();
  });
  el("login-password").addEventListener("input", () => {
    if (mode === "signup") updatePasswordHints();
  });
  el("login-btn").addEventListener("click", () => void submitLogin());
  el("login-password").addEventListener("keydown", (e) => {
    if (e.key !== "Enter") return;
    e.preventDefault();
    if (mode === "signup") el("login-confirm-password").focus();
    else void submitLogin();
  });
  el("login-confirm-password").addEventListener("keydown", (e) => {
    if (e.key !== "Enter") return;
    e.preventDefault();
    void submitLogin();
  });
  el("forgot-password-link").addEventListener("click", (e) => {
    e.preventDefault();
    void resetPassword();
  });
}
