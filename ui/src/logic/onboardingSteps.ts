// Which onboarding steps a desktop gets and what the navigation button shows on each.

export type OnboardingButtonKey = "onboarding_next" | "onboarding_done";

/** macOS adds idle sleep prevention and Full Disk Access to the first step. */
export function onboardingStepCount(isMac: boolean): number {
  return isMac ? 3 : 1;
}

export interface NavigationState {
  /** Index of the current step, from 0. */
  step: number;
  count: number;
  isMac: boolean;
  /** The Full Disk Access settings were opened successfully at least once. */
  fdaOpened: boolean;
}

export function navigationButton(state: NavigationState): { key: OnboardingButtonKey; disabled: boolean } {
  const last = state.step >= state.count - 1;
  return {
    key: last ? "onboarding_done" : "onboarding_next",
    // On macOS the last step is Full Disk Access, which must have been opened before finishing.
    disabled: last && state.isMac && !state.fdaOpened,
  };
}

