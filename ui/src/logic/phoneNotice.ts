// Which notice a phone gets and to which subscriptions: pure rules over what the run did and what the
// cloud holds. The subscription documents are the phones' writes, so each is checked here and again
// by the host before anything is sent.

export type PhoneNoticeKind = "finished" | "failed" | "needs-answer";

export interface RunEnd {
  stopped: boolean;
  failed: boolean;
  /** The answer ends in a question card. */
  asked: boolean;
}

/** No notice for a run the user stopped; a question card needs an answer more than a finish needs a look. */
export function noticeKindOf(end: RunEnd): PhoneNoticeKind | null {
  if (end.stopped) return null;
  if (end.failed) return "failed";
  return end.asked ? "needs-answer" : "finished";
}

export interface WindowView {
  visible: boolean;
  focused: boolean;
  activeProjectId: string | null;
}

/** Whoever looks at this very conversation on the desktop needs no phone buzzing in their pocket. */
export function desktopIsWatching(view: WindowView, projectId: string): boolean {
  return view.visible && view.focused && view.activeProjectId === projectId;
}

export interface StoredSubscription {
  id: string;
  endpoint: string;
  keys: { p256dh: string; auth: string };
}

const kBase64Url = /^[A-Za-z0-9_-]+$/;

/**
 * The subscriptions made with this desktop's key (others belong to another desktop of the user and
 * its push service would refuse us), shaped as the host command takes them; malformed ones are left out.
 */
export function subscriptionsFor(docs: readonly { id: string; data: Record<string, unknown> }[], publicKey: string): StoredSubscription[] {
  const out: StoredSubscription[] = [];
  for (const { id, data } of docs) {
    const endpoint = data["endpoint"];
    const keys = data["keys"];
    if (typeof endpoint !== "string" || endpoint === "") continue;
    if (data["applicationServerKey"] !== publicKey) continue;
    if (keys === null || typeof keys !== "object") continue;
    const { p256dh, auth } = keys as Record<string, unknown>;
    if (typeof p256dh !== "string" || typeof auth !== "string" || !kBase64Url.test(p256dh) || !kBase64Url.test(auth)) continue;
    out.push({ id, endpoint, keys: { p256dh, auth } });
  }
  return out;
}

/** The host refuses more; a person has a few phones. */
export const kMaxSubscriptions = 10;
