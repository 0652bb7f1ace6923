// Notices to the user's phones by Web Push when a run finishes, fails or waits for an answer. The host
// encrypts and sends; this side picks the subscriptions made with this desktop's key, words the title in
// the user's language, and deletes the subscriptions the push service says are gone. A notice never
// holds up a run: every failure ends here as a console line.
import { joinHooks, type SessionContext } from "../app/hooks";
import { page } from "../app/pageState";
import { serverTime, writeDoc } from "../cloud/documents";
import { runQuery } from "../cloud/queries";
import { deleteDocument } from "../cloud/writes";
import { errorText, hasBridge } from "../host/bridge";
import { pushSendNotice, pushVapidPublicKey } from "../host/pushCommands";
import { translate } from "../i18n";
import { desktopIsWatching, kMaxSubscriptions, subscriptionsFor, type PhoneNoticeKind } from "../logic/phoneNotice";

let session: { uid: string; desktopId: string; publicKey: string } | null = null;

/**
 * Publishes this install's public key as users/{uid}/pushKeys/{desktopId}, where the phone's Settings
 * find it, once per signed-in session (the settings panel is filled again on every settings change).
 */
async function publishPushKey(ctx: SessionContext): Promise<void> {
  if (!hasBridge() || !ctx.desktopId) return;
  if (session && session.uid === ctx.user.uid && session.desktopId === ctx.desktopId) return;
  session = null;
  try {
    const { publicKey } = await pushVapidPublicKey();
    if (!ctx.isCurrent()) return;
    await writeDoc(`users/${ctx.user.uid}/pushKeys/${ctx.desktopId}`, { publicKey, updatedAt: serverTime() }, { merge: false });
    session = { uid: ctx.user.uid, desktopId: ctx.desktopId, publicKey };
  } catch (err) {
    console.warn("[push] No notices to phones:", errorText(err));
  }
}

const kTitleKeys: Record<PhoneNoticeKind, string> = {
  finished: "push_notice_finished",
  failed: "push_notice_failed",
  "needs-answer": "push_notice_needs_answer",
};

async function send(uid: string, publicKey: string, projectId: string, kind: PhoneNoticeKind): Promise<void> {
  const docs = await runQuery(`users/${uid}/pushSubscriptions`);
  const subscriptions = subscriptionsFor(docs, publicKey).slice(0, kMaxSubscriptions);
  if (subscriptions.length === 0) return;
  const name = page.projectMap.get(projectId)?.name || translate("fallback_unknown_project");
  const { results } = await pushSendNotice(subscriptions, { kind, projectId, title: translate(kTitleKeys[kind], { name }) });
  for (const result of results) {
    if (result.delivery === "gone") {
      await deleteDocument(`users/${uid}/pushSubscriptions/${result.id}`).catch(() => undefined);
    } else if (result.delivery === "failed") {
      console.warn("[push] Notice not delivered:", result.error ?? result.status);
    }
  }
}

/** Sends without waiting: the caller is a run's end or an approval card. */
export function sendPhoneNotice(projectId: string, kind: PhoneNoticeKind | null): void {
  const current = session;
  if (!kind || !current) return;
  const view = { visible: document.visibilityState === "visible", focused: document.hasFocus(), activeProjectId: window.vexloActiveProjectId ?? null };
  if (desktopIsWatching(view, projectId)) return;
  send(current.uid, current.publicKey, projectId, kind).catch((err: unknown) => console.warn("[push] Notice failed:", errorText(err)));
}

joinHooks({ fillSettingsPanel: (ctx) => void publishPushKey(ctx) });
