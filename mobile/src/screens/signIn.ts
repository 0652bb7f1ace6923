// Sign-in with the desktop's account (e-mail and password).
import { signIn } from "../cloud";
import { el, errorText } from "../dom";
import { translate } from "../i18n";
import type { Screen } from "../router";

export function signInScreen(): Screen {
  const email = el("input", {
    attrs: { id: "signin-email", type: "email", autocomplete: "username", required: "", placeholder: translate("phone_email"), "aria-label": translate("phone_email") },
  });
  const password = el("input", {
    attrs: { id: "signin-password", type: "password", autocomplete: "current-password", required: "", placeholder: translate("phone_password"), "aria-label": translate("phone_password") },
  });
  const button = el("button", { text: translate("phone_sign_in"), attrs: { id: "signin-button", type: "submit" } });
  const error = el("p", { class: "error", attrs: { id: "signin-error", role: "alert" } });
  const form = el(
    "form",
    { class: "sign-in" },
    el("h1", { text: "vexlo" }),
    el("p", { class: "hint", text: translate("phone_sign_in_hint") }),
    email,
    password,
    button,
    error,
  );
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    error.textContent = "";
    button.disabled = true;
    // Success needs nothing here: the signed-in user leads to the projects.
    signIn(email.value.trim(), password.value).catch((e: unknown) => {
      error.textContent = errorText(e);
      button.disabled = false;
    });
  });
  return { element: el("main", { class: "screen" }, form), dispose: () => undefined };
}
