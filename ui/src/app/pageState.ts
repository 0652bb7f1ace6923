// State the page keeps while it is loaded, and the named globals that rendering and cloud code reach
// without having it passed along.
import type { CloudUser } from "../cloud/auth";
import { defaultSettings, type DesktopSettings } from "../logic/settingsModel";
import type { PanelParts } from "../view/panelParts";

export interface TabState {
  conversationEl: HTMLElement;
  assistantContainer: HTMLElement | null;
  sentTexts: Set<string>;
  inputDraft: string;
  activity: string | null;
  todos: unknown[];
  pins: unknown[];
  pinsUnsub: (() => void) | null;
  processedPinKeys: Set<string>;
  statusDocRef: unknown;
  currentSteps: { text: string; done: boolean }[];
  modelShown: boolean;
  lastSessionId: string | null;
  charCount: number;
  compactDismissed: boolean;
}

export interface ProjectEntry {
  name: string;
  path: string | null;
  sessionId: string | null;
  teamMode: boolean;
  teamOwnerUid: string | null;
  members: string[];
  maxMembers: number;
  inviteCode: string | null;
  isTeamMember: boolean;
}

export interface QueuedPrompt {
  text: string;
  source: string;
  [extra: string]: unknown;
}

export interface VexloAuth {
  signIn(email: string, password: string): Promise<CloudUser>;
  signOut(): Promise<void>;
}

declare global {
  interface Window {
    vexloSettings: { autoScroll: boolean; toolBlocksExpanded: boolean };
    vexloActiveProjectId: string | null;
    vexloTabState: Map<string, TabState>;
    vexloDetachedTabs: Set<string>;
    vexloPanelElements: Map<string, PanelParts>;
    vexloAuth: VexloAuth;
    _dynamicModels: { id: string; label: string }[];
    _lastQuestionOptions: string[] | null;
  }
}

export const page = {
  /** The signed-in, e-mail-verified user, or null. */
  currentUser: null as CloudUser | null,
  desktopId: null as string | null,
  settings: defaultSettings(),
  projectMap: new Map<string, ProjectEntry>(),
  runningProjects: new Set<string>(),
  promptQueues: new Map<string, QueuedPrompt[]>(),
  /** Set by the heartbeat when the desktop could not reach the cloud. */
  cloudOffline: false,
};

export function resetSettings(settings: DesktopSettings = defaultSettings()): void {
  page.settings = settings;
  window.vexloSettings = { autoScroll: settings.ui.autoScroll, toolBlocksExpanded: settings.ui.toolBlocksExpanded };
}

/** Creates the page's collections afresh and publishes the global objects. */
export function publishPageObjects(): void {
  page.projectMap = new Map();
  page.runningProjects = new Set();
  page.promptQueues = new Map();
  window.vexloActiveProjectId = null;
  window.vexloTabState = new Map();
  window.vexloDetachedTabs = new Set();
  window.vexloPanelElements = new Map();
  window._dynamicModels = [];
  window._lastQuestionOptions = null;
}

export const kStorageKeys = {
  email: "vexlo_email",
  desktopId: "vexlo_desktop_id",
  apiKey: "vexlo_anthropic_api_key",
  onboardingDone: "vexlo_onboarding_done",
  claudemdPending: "vexlo_claudemd_pending",
} as const;
