import assert from "node:assert/strict";
import { test } from "node:test";

// A stand-in for the host's WebChannel object: answers calls asynchronously, like the real transport,
// and streams channel messages before the outcome.
type Listener = (...args: [number, string]) => void;
const signal = () => {
  const listeners: Listener[] = [];
  return { connect: (l: Listener) => void listeners.push(l), emit: (a: number, b: string) => listeners.forEach((l) => l(a, b)) };
};
const channelMessage = signal();
const callFinished = signal();
const hostEventListeners: ((name: string, json: string) => void)[] = [];
const hostEvent = {
  connect: (l: (name: string, json: string) => void) => void hostEventListeners.push(l),
  emit: (name: string, json: string) => hostEventListeners.forEach((l) => l(name, json)),
};
const received: { callId: number; name: string; args: unknown }[] = [];

const host = {
  channelMessage,
  callFinished,
  hostEvent,
  invoke(callId: number, name: string, argsJson: string): void {
    const args = JSON.parse(argsJson) as Record<string, unknown>;
    received.push({ callId, name, args });
    setTimeout(() => {
      if (name === "run_claude") {
        const channelId = (args["onEvent"] as { __channel: number }).__channel;
        for (const type of ["init", "text", "result"]) channelMessage.emit(channelId, JSON.stringify({ type }));
        callFinished.emit(callId, JSON.stringify({ ok: "answer" }));
      } else if (name === "fails") {
        callFinished.emit(callId, JSON.stringify({ error: "Failed to read file: No such file" }));
      } else {
        callFinished.emit(callId, JSON.stringify({ ok: args }));
      }
    }, 1);
  },
};

Object.assign(globalThis, {
  qt: { webChannelTransport: {} },
  QWebChannel: class {
    constructor(_transport: unknown, ready: (c: { objects: Record<string, unknown> }) => void) {
      setTimeout(() => ready({ objects: { vexloBridge: host } }), 1);
    }
  },
});

const { Channel, hasBridge, invoke, onHostEvent } = await import("./bridge");

test("calls resolve with the host's value and reject with its error text", async () => {
  assert.equal(hasBridge(), true);
  assert.deepEqual(await invoke("echo", { path: "/tmp/x", n: 3 }), { path: "/tmp/x", n: 3 });
  await assert.rejects(invoke("fails"), (err) => err === "Failed to read file: No such file");
});

test("channel messages reach the handler in order, all before the call resolves", async () => {
  const seen: string[] = [];
  const channel = new Channel<{ type: string }>((m) => seen.push(m.type));
  const result = invoke<string>("run_claude", { onEvent: channel, workDir: "/p" }).then((r) => {
    seen.push(`result:${r}`);
    return r;
  });
  assert.equal(await result, "answer");
  assert.deepEqual(seen, ["init", "text", "result", "result:answer"]);
  assert.deepEqual(received.at(-1)?.args, { onEvent: { __channel: channel.id }, workDir: "/p" });
});

test("concurrent calls are matched to their own outcomes", async () => {
  const answers = await Promise.all([1, 2, 3, 4].map((n) => invoke<{ n: number }>("echo", { n })));
  assert.deepEqual(answers.map((a) => a.n), [1, 2, 3, 4]);
  const ids = received.map((r) => r.callId);
  assert.equal(new Set(ids).size, ids.length, "every call has its own id");
});

test("host events reach subscribers parsed; dropped files go to the composer's handler", async () => {
  const dropped: unknown[] = [];
  Object.assign(globalThis, { vexloHandleFileDrop: (paths: unknown) => dropped.push(paths) });
  const seen: [string, unknown][] = [];
  const unsubscribe = onHostEvent((name, payload) => seen.push([name, payload]));
  await invoke("echo");
  hostEvent.emit("file-drop", JSON.stringify({ paths: ["/home/u/a b.png"] }));
  hostEvent.emit("window-state", "{not json");
  hostEvent.emit("window-state", JSON.stringify({ hidden: true, visible: false, focused: false }));
  unsubscribe();
  hostEvent.emit("window-state", JSON.stringify({ hidden: false, visible: true, focused: true }));
  assert.deepEqual(dropped, [["/home/u/a b.png"]]);
  assert.deepEqual(seen, [
    ["file-drop", { paths: ["/home/u/a b.png"] }],
    ["window-state", { hidden: true, visible: false, focused: false }],
  ]);
});
