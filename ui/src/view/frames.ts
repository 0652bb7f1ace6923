// When deferred view work runs (on the next display frame) and the clock its budget is measured with;
// tests and benchmarks put in their own to drive frames by hand.

export type FrameScheduler = (callback: () => void) => void;

let scheduler: FrameScheduler = (callback) => {
  requestAnimationFrame(() => callback());
};

export function onNextFrame(callback: () => void): void {
  scheduler(callback);
}

export function setFrameScheduler(next: FrameScheduler): void {
  scheduler = next;
}

let clock: () => number = () => performance.now();

/** Milliseconds on the clock that frame budgets are measured with. */
export function frameClock(): number {
  return clock();
}

export function setFrameClock(next: () => number): void {
  clock = next;
}
