// Pull to refresh: how far the indicator follows a finger pulling a list down from its top, and when
// letting go refreshes the list.

/** The indicator's drop at which letting go refreshes. */
export const kPullArmPx = 64;
/** The indicator stops following the finger here. */
export const kPullMaxPx = 96;
/** The indicator moves half as far as the finger: a pull feels held back, as on the platforms. */
const kResistance = 0.5;

export type PullState = "idle" | "pulling" | "armed";

/** The indicator's drop for a finger moved `fingerDy` px down since the pull began (up is no pull). */
export function pullDrop(fingerDy: number): number {
  if (!(fingerDy > 0)) return 0;
  return Math.min(kPullMaxPx, fingerDy * kResistance);
}

export function pullState(drop: number): PullState {
  if (drop >= kPullArmPx) return "armed";
  return drop > 0 ? "pulling" : "idle";
}
