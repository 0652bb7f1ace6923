// The phone's own settings: the language (the browser's by default) and, where it can work, notices.
import { el, topBar } from "../dom";
import { browserLanguage, chooseLanguage, kLanguageNames, kLanguages, storedLanguage, translate, type Language } from "../i18n";
import { trustedOrigin } from "../install";
import { pushToggle } from "../pushToggle";
import type { Screen } from "../router";

function languageSelect(onChange: () => void): HTMLSelectElement {
  const select = el("select", { attrs: { id: "language-select", "aria-label": translate("settings_language") } });
  const auto = el("option", { text: translate("phone_language_auto", { language: kLanguageNames[browserLanguage()] }), attrs: { value: "" } });
  select.append(auto, ...kLanguages.map((lang) => el("option", { text: kLanguageNames[lang], attrs: { value: lang, lang } })));
  select.value = storedLanguage() ?? "";
  select.addEventListener("change", () => {
    chooseLanguage(select.value === "" ? null : (select.value as Language));
    onChange();
  });
  return select;
}

export function settingsScreen(rerender: () => void): Screen {
  const element = el(
    "main",
    { class: "screen settings-screen" },
    topBar(translate("phone_settings"), "#/"),
    el(
      "section",
      { class: "panel" },
      el("label", { class: "field", attrs: { for: "language-select" }, text: translate("settings_language") }),
      languageSelect(rerender),
    ),
    el(
      "section",
      { class: "panel", attrs: { id: "install-panel" } },
      el("h2", { text: translate("phone_install_title") }),
      trustedOrigin()
        ? el("p", { class: "ok", attrs: { id: "install-status", "data-trusted": "true" }, text: translate("phone_install_ready") })
        : el("p", { class: "error", attrs: { id: "install-status", "data-trusted": "false" }, text: translate("phone_install_untrusted") }),
      trustedOrigin() && pushToggle(),
    ),
  );
  return { element, dispose: () => undefined };
}
