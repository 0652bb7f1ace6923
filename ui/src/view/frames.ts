// When deferred view work runs (on the next display frame, or after a wait), and the clock its budget
// is measured with; tests and benchmarks put in their own to drive frames by hand.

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

export type DelayScheduler = (delayMs: number, callback: () => void) => void;

let delay: DelayScheduler = (delayMs, callback) => {
  setTimeout(callback, delayMs);
};

/** Runs the callback once the delay has passed; no display frames are asked for meanwhile. */
export function afterDelay(delayMs: number, callback: () => void): void {
  delay(delayMs, callback);
}

export function setDelayScheduler(next: DelayScheduler): void {
  delay = next;
}
