// Page side of the command bridge. The host exposes one Qt WebChannel object; every call carries an id
// and its outcome comes back on `callFinished`, so many calls can be in flight at once. Event channels
// are plain ids on this side: the host sends their messages on `channelMessage`, all before the outcome.
// What the window sees (files dropped on it, its own visibility) arrives on `hostEvent` as a name and
// a JSON payload; see `onHostEvent`.

interface HostSignal<A extends unknown[]> {
  connect(handler: (...args: A) => void): void;
}

export interface HostObject {
  invoke(callId: number, name: string, argsJson: string): void;
  channelMessage: HostSignal<[number, string]>;
  callFinished: HostSignal<[number, string]>;
  hostEvent?: HostSignal<[string, string]>;
}

/** Payload of the host's "window-state" event: `hidden` is the close-to-tray state. */
export interface HostWindowState {
  hidden: boolean;
  visible: boolean;
  focused: boolean;
}

/**
 * An event the host pushed: "file-drop" carries `{paths}`, "window-state" a `HostWindowState`, "quit"
 * (the program is quitting and stops every run; the page answers with the `quit_ready` facility) `{}`.
 */
export type HostEventHandler = (name: string, payload: unknown) => void;

interface QtTransportGlobals {
  qt?: { webChannelTransport?: unknown };
  QWebChannel?: new (transport: unknown, ready: (channel: { objects: Record<string, unknown> }) => void) => unknown;
}

type Outcome = { ok: unknown } | { error: string };

let nextCallId = 1;
let nextChannelId = 1;
const pendingCalls = new Map<number, { resolve: (v: unknown) => void; reject: (e: string) => void; channels: Channel[] }>();
const liveChannels = new Map<number, Channel>();
const hostEventHandlers = new Set<HostEventHandler>();
let hostPromise: Promise<HostObject | null> | null = null;

/** A one-way stream from a host command to the page; messages reach the handler in the order sent. */
export class Channel<T = unknown> {
  readonly id: number;
  readonly handler: (message: T) => void;

  constructor(handler: (message: T) => void) {
    this.id = nextChannelId++;
    this.handler = handler;
  }

  toJSON(): { __channel: number } {
    return { __channel: this.id };
  }
}

/** True when the page runs inside the host (the transport exists); plain browsers have no bridge. */
export function hasBridge(): boolean {
  const g = globalThis as QtTransportGlobals;
  return g.qt?.webChannelTransport !== undefined && typeof g.QWebChannel === "function";
}

function connectHost(): Promise<HostObject | null> {
  if (hostPromise) return hostPromise;
  hostPromise = new Promise((resolve) => {
    const g = globalThis as QtTransportGlobals;
    if (!hasBridge() || !g.QWebChannel) {
      resolve(null);
      return;
    }
    new g.QWebChannel(g.qt?.webChannelTransport, (channel) => {
      const host = channel.objects["vexloBridge"] as HostObject | undefined;
      if (!host) {
        resolve(null);
        return;
      }
      host.channelMessage.connect(onChannelMessage);
      host.callFinished.connect(onCallFinished);
      host.hostEvent?.connect(onHostEventSignal);
      resolve(host);
    });
  });
  return hostPromise;
}

function onChannelMessage(channelId: number, messageJson: string): void {
  const channel = liveChannels.get(channelId);
  if (!channel) return;
  let message: unknown;
  try {
    message = JSON.parse(messageJson);
  } catch {
    console.warn("[bridge] Unparsable channel message dropped");
    return;
  }
  try {
    channel.handler(message);
  } catch (err) {
    // A faulty handler must not break delivery of later messages or the call's outcome.
    console.error("[bridge] Channel handler failed:", err);
  }
}

function onHostEventSignal(name: string, payloadJson: string): void {
  let payload: unknown;
  try {
    payload = JSON.parse(payloadJson);
  } catch {
    console.warn(`[bridge] Unparsable ${name} event dropped`);
    return;
  }
  if (name === "file-drop") {
    const paths = (payload as { paths?: unknown } | null)?.paths;
    (globalThis as { vexloHandleFileDrop?: (paths: unknown) => void }).vexloHandleFileDrop?.(paths);
  }
  for (const handler of hostEventHandlers) {
    try {
      handler(name, payload);
    } catch (err) {
      console.error(`[bridge] ${name} handler failed:`, err);
    }
  }
}

/**
 * Subscribes to the host's events and connects to the host if the page has not yet. Files dropped on
 * the window also go to `window.vexloHandleFileDrop` without a subscription. Returns the unsubscribe.
 */
export function onHostEvent(handler: HostEventHandler): () => void {
  hostEventHandlers.add(handler);
  void connectHost();
  return () => hostEventHandlers.delete(handler);
}

function onCallFinished(callId: number, outcomeJson: string): void {
  const call = pendingCalls.get(callId);
  if (!call) return;
  pendingCalls.delete(callId);
  for (const ch of call.channels) liveChannels.delete(ch.id);
  let outcome: Outcome;
  try {
    outcome = JSON.parse(outcomeJson) as Outcome;
  } catch {
    call.reject("Invalid answer from host");
    return;
  }
  if ("error" in outcome) call.reject(String(outcome.error));
  else call.resolve(outcome.ok);
}

function collectChannels(args: Record<string, unknown>): Channel[] {
  return Object.values(args).filter((v): v is Channel => v instanceof Channel);
}

/**
 * Calls a host command. Resolves with its value; rejects with the host's error text (a string), or
 * with "invoke not found" when the page runs without the host.
 */
export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const host = await connectHost();
  if (!host) throw "invoke not found";
  const callId = nextCallId++;
  const channels = collectChannels(args);
  const argsJson = JSON.stringify(args);
  return new Promise<T>((resolve, reject) => {
    for (const ch of channels) liveChannels.set(ch.id, ch);
    pendingCalls.set(callId, { resolve: resolve as (v: unknown) => void, reject, channels });
    try {
      host.invoke(callId, name, argsJson);
    } catch (err) {
      pendingCalls.delete(callId);
      for (const ch of channels) liveChannels.delete(ch.id);
      reject(err instanceof Error ? err.message : String(err));
    }
  });
}

/** The text form of a rejection, whether the host's string or a thrown Error. */
export function errorText(err: unknown): string {
  if (typeof err === "string") return err;
  if (err instanceof Error) return err.message;
  return String(err);
}
