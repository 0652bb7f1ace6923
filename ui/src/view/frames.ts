// When deferred view work runs: on the next display frame in the page; tests and benchmarks put in
// their own scheduler to drive frames by hand.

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
