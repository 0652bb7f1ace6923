// The e-mail verification screen: check, resend with a 60-second cooldown, sign out.
import { reloadCurrentUser, sendVerificationEmail } from "../cloud/auth";
import { errorText } from "../host/bridge";
import { translate } from "../i18n";
import { emailActionUrl } from "../app/deployment";
import { showScreen } from "../app/screens";
import { signOutFromVerify } from "../app/signOut";

const kCooldownSeconds = 60;
let cooldownLeft = 0;
let cooldownTimer: ReturnType<typeof setInterval> | null = null;

function el<T extends HTMLElement>(id: string): T {
  const found = document.getElementById(id);
  if (!found) throw new Error(`${id} missing`);
  return found as T;
}

function setStatus(text: string, success = false): void {
  const status = el("verify-status");
  status.textContent = text;
  status.classList.toggle("success", success);
}

export function showVerifyScreen(email: string): void {
  showScreen("verify-section");
  el("verify-email").textContent = email;
  setStatus("");
}

async function checkVerified(): Promise<void> {
  const button = el<HTMLButtonElement>("verify-check-btn");
  button.disabled = true;
  setStatus("");
  try {
    const user = await reloadCurrentUser();
    if (user.emailVerified) {
      // A full reload starts the page over with the verified user, which runs the sign-in sequence.
      window.location.reload();
      return;
    }
    setStatus(translate("verify_not_yet"));
  } catch (err) {
    setStatus(errorText(err));
  } finally {
    button.disabled = false;
  }
}

function showCooldown(): void {
  const button = el<HTMLButtonElement>("verify-resend-btn");
  if (cooldownLeft > 0) {
    button.removeAttribute("data-i18n");
    button.textContent = `${translate("verify_resend")} (${cooldownLeft}s)`;
  } else {
    button.setAttribute("data-i18n", "verify_resend");
    button.textContent = translate("verify_resend");
  }
}

function startCooldown(): void {
  const button = el<HTMLButtonElement>("verify-resend-btn");
  cooldownLeft = kCooldownSeconds;
  button.disabled = true;
  cooldownTimer = setInterval(() => {
    cooldownLeft -= 1;
    if (cooldownLeft <= 0) {
      if (cooldownTimer) clearInterval(cooldownTimer);
      cooldownTimer = null;
      cooldownLeft = 0;
      button.disabled = false;
      el("verify-status").classList.remove("success");
    }
    showCooldown();
  }, 1000);
}

async function resend(): Promise<void> {
  if (cooldownLeft > 0) return;
  try {
    await sendVerificationEmail(emailActionUrl());
    setStatus(translate("verify_resent"), true);
    startCooldown();
  } catch (err) {
    setStatus(errorText(err));
  }
}

export function bindVerifyScreen(): void {
  el("verify-check-btn").addEventListener("click", () => void checkVerified());
  el("verify-resend-btn").addEventListener("click", () => void resend());
  el("verify-logout-link").addEventListener("click", (e) => {
    e.preventDefault();
    void signOutFromVerify();
  });
}
