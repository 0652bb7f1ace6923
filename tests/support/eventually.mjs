// Waiting for a condition instead of for a fixed time.

/** Polls `read` until `accept` holds for its result; fails after `timeoutMs` naming `what` and the last value. */
export async function eventually(read, accept, timeoutMs = 10000, what = "condition") {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await read();
    if (accept(last)) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what} not reached; last value: ${JSON.stringify(last)}`);
}
