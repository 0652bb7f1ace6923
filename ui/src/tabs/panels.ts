// Detached projects: up to two conversations in side panels, each with its own header actions,
// compact banner, activity bar, pins sheet and composer.
import { page } from "../app/pageState";
import { ensureTabState } from "../app/tabState";
import { translate } from "../i18n";
import { bindPanelComposer } from "../composer/panelComposer";
import { applySendButtonMode } from "../composer/sendButton";
import { refreshCompactBanner, dismissCompactBanner } from "../view/compactBanner";
import { askConversationAction } from "./conversationButtons";
import type { PanelParts } from "../view/panelParts";
import { activateFirstAttached, activateProject, panelHooks, renderTabBar } from "./tabBar";
import { viewActions } from "./viewActions";
import { el } from "../widgets/element";

const kMaxDetached = 2;

/** A symbol button's tooltip is also its spoken name. */
function titled<T extends HTMLElement>(node: T, key: string): T {
  node.title = translate(key);
  node.setAttribute("data-i18n-title", key);
  node.setAttribute("aria-label", node.title);
  node.setAttribute("data-i18n-aria-label", key);
  return node;
}

function buildPanel(projectId: string): PanelParts {
  const column = el("div", { class: "panel-column" });
  column.dataset["projectId"] = projectId;

  const header = el("div", { class: "panel-header" });
  const label = el("span", { class: "panel-label", text: page.projectMap.get(projectId)?.name || projectId });
  const pinsBtn = titled(el("button", { class: "header-action-btn header-pins-btn", text: "📌" }), "pins_title");
  const pinsBadge = el("span", { class: "pins-badge hidden", text: "0" });
  pinsBtn.appendChild(pinsBadge);
  const compactBtn = titled(el("button", { class: "header-action-btn", text: "⇲" }), "compact_context");
  const resetBtn = titled(el("button", { class: "header-action-btn header-action-danger", text: "↺" }), "settings_reset_session");
  const clearBtn = titled(el("button", { class: "header-action-btn header-action-danger", text: "🗑" }), "settings_clear_conversation");
  const reattachBtn = titled(el("button", { class: "panel-reattach-btn", text: "▼" }), "panel_reattach");
  header.append(label, pinsBtn, compactBtn, resetBtn, clearBtn, reattachBtn);

  const compactBanner = el("div", { class: "compact-banner hidden" });
  const compactBannerText = el("span", { class: "compact-banner-text", text: translate("compact_banner_text") });
  const compactBannerAction = el("button", { class: "compact-banner-action", text: translate("compact_banner_action") });
  const compactDismiss = titled(el("button", { class: "compact-banner-dismiss", text: "×" }), "a11y_dismiss");
  compactBanner.append(compactBannerText, compactBannerAction, compactDismiss);

  const conversationWrapper = el("div", { class: "panel-conversation-wrapper" });

  const activityBar = el("div", { class: "panel-activity-bar activity-bar" });
  const activityText = el("span", { class: "panel-activity-text" });
  activityText.classList.add("activity-step");
  activityBar.setAttribute("role", "status");
  activityBar.append(el("span", { class: "activity-spinner" }), el("span", { class: "activity-state" }), activityText, el("span", { class: "activity-elapsed" }));

  const pinsSheet = el("div", { class: "pins-sheet" });
  const pinsHeader = el("div", { class: "pins-sheet-header" });
  pinsHeader.append(el("span", { class: "pins-title", text: translate("pins_title") }), el("span", { class: "pins-count", text: "0" }), el("span", { class: "pins-toggle", text: "▼" }));
  pinsSheet.append(pinsHeader, el("div", { class: "pins-list" }));

  const stagedPreview = el("div", { class: "panel-staged-preview" });
  const stagedName = el("span", { class: "panel-staged-name" });
  const stagedClear = titled(el("button", { class: "panel-staged-clear", text: "✕" }), "a11y_remove_attachment");
  stagedPreview.append(stagedName, stagedClear);

  const inputBar = el("div", { class: "panel-input-bar" });
  const attachBtn = titled(el("button", { class: "panel-attach-btn", text: "📎" }), "input_attach_image");
  const input = el("textarea", { class: "panel-input" });
  input.rows = 1;
  input.placeholder = translate("input_placeholder");
  input.setAttribute("data-i18n-placeholder", "input_placeholder");
  input.setAttribute("aria-label", input.placeholder);
  input.setAttribute("data-i18n-aria-label", "input_placeholder");
  const sendBtn = el("button", { class: "panel-send-btn" });
  applySendButtonMode(sendBtn, "send");
  inputBar.append(attachBtn, input, sendBtn);

  column.append(header, compactBanner, conversationWrapper, activityBar, pinsSheet, stagedPreview, inputBar);

  const parts: PanelParts = {
    column, input, sendBtn, activityBar, activityText, conversationWrapper, pinsSheet, pinsBadge,
    stagedFile: null, stagedPreview, stagedName, compactBanner, compactBannerText, compactBannerAction,
  };

  pinsBtn.addEventListener("click", () => pinsSheet.classList.toggle("visible"));
  pinsHeader.addEventListener("click", () => pinsSheet.classList.toggle("collapsed"));
  compactBtn.addEventListener("click", () => void askConversationAction("compact", projectId));
  resetBtn.addEventListener("click", () => void askConversationAction("reset", projectId));
  clearBtn.addEventListener("click", () => void askConversationAction("clear", projectId));
  reattachBtn.addEventListener("click", () => reattachProject(projectId));
  compactBannerAction.addEventListener("click", () => void viewActions.compactConversation(projectId));
  compactDismiss.addEventListener("click", () => dismissCompactBanner(projectId));
  bindPanelComposer(projectId, parts, attachBtn, stagedClear);
  return parts;
}

export function detachProject(projectId: string): void {
  const detached = window.vexloDetachedTabs;
  if (detached.size >= kMaxDetached || detached.has(projectId) || !page.projectMap.has(projectId)) return;
  const state = ensureTabState(projectId);
  detached.add(projectId);
  const parts = buildPanel(projectId);
  window.vexloPanelElements.set(projectId, parts);
  document.getElementById("panels-container")?.appendChild(parts.column);
  parts.conversationWrapper.appendChild(state.conversationEl);
  state.conversationEl.classList.add("active");
  if (window.vexloActiveProjectId === projectId) {
    const input = document.getElementById("prompt-input") as HTMLTextAreaElement | null;
    if (input) state.inputDraft = input.value;
    window.vexloActiveProjectId = null;
    activateFirstAttached();
  }
  if (state.activity) {
    parts.activityText.textContent = state.activity;
    parts.activityBar.classList.add("active");
  }
  if (page.runningProjects.has(projectId)) applySendButtonMode(parts.sendBtn, "stop");
  viewActions.showPins(projectId, parts.pinsSheet, parts.pinsBadge);
  refreshCompactBanner(projectId);
  renderTabBar();
}

export function reattachProject(projectId: string): void {
  if (!window.vexloDetachedTabs.has(projectId)) return;
  window.vexloDetachedTabs.delete(projectId);
  const state = window.vexloTabState.get(projectId);
  if (state) {
    state.conversationEl.classList.remove("active");
    document.getElementById("tab-content")?.appendChild(state.conversationEl);
  }
  removePanel(projectId);
  renderTabBar();
  activateProject(projectId);
}

function removePanel(projectId: string): void {
  const parts = window.vexloPanelElements.get(projectId);
  parts?.column.remove();
  window.vexloPanelElements.delete(projectId);
}

panelHooks.detach = detachProject;
panelHooks.reattach = reattachProject;
panelHooks.removePanel = removePanel;
