// The host's Web Push commands: this install's public VAPID key (what phones subscribe with) and one
// notice sent to the user's phone subscriptions.
import type { PhoneNoticeKind, StoredSubscription } from "../logic/phoneNotice";
import { invoke } from "./bridge";

export interface PushDelivery {
  id: string;
  /** "gone": the push service no longer knows the subscription, so it is deleted. */
  delivery: "sent" | "gone" | "failed";
  status: number;
  error?: string;
}

export const pushVapidPublicKey = (): Promise<{ publicKey: string }> =>
  invoke<{ publicKey: string }>("push_vapid_public_key");

export const pushSendNotice = (
  subscriptions: StoredSubscription[],
  notice: { kind: PhoneNoticeKind; projectId: string; title: string; body?: string },
): Promise<{ results: PushDelivery[] }> =>
  invoke<{ results: PushDelivery[] }>("push_send_notice", { subscriptions, ...notice });
