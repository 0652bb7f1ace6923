// The parts of a detached project's panel, kept in `vexloPanelElements`.
/** A file picked for the next prompt, shown under the composer until it is sent. */
export interface StagedFile {
  name: string;
  path: string;
}

export interface PanelParts {
  column: HTMLElement;
  input: HTMLTextAreaElement;
  sendBtn: HTMLButtonElement;
  activityBar: HTMLElement;
  activityText: HTMLElement;
  conversationWrapper: HTMLElement;
  pinsSheet: HTMLElement;
  pinsBadge: HTMLElement;
  stagedFile: StagedFile | null;
  stagedPreview: HTMLElement;
  stagedName: HTMLElement;
  compactBanner: HTMLElement;
  compactBannerText: HTMLElement;
  compactBannerAction: HTMLElement;
}

export function panelFor(projectId: string | null | undefined): PanelParts | null {
  if (!projectId || !window.vexloDetachedTabs?.has(projectId)) return null;
  return window.vexloPanelElements.get(projectId) ?? null;
}

export function tabElement(projectId: string): HTMLElement | null {
  const bar = document.getElementById("tab-bar");
  if (!bar) return null;
  for (const tab of bar.querySelectorAll<HTMLElement>(".tab")) {
    if (tab.dataset["id"] === projectId) return tab;
  }
  return null;
}
