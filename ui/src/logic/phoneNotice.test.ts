import assert from "node:assert/strict";
import { test } from "node:test";
import { desktopIsWatching, noticeKindOf, subscriptionsFor } from "./phoneNotice";

test("a run's end picks the notice: none when stopped, a failure over a question, a question over a finish", () => {
  const cases: [Parameters<typeof noticeKindOf>[0], ReturnType<typeof noticeKindOf>][] = [
    [{ stopped: false, failed: false, asked: false }, "finished"],
    [{ stopped: false, failed: false, asked: true }, "needs-answer"],
    [{ stopped: false, failed: true, asked: false }, "failed"],
    [{ stopped: true, failed: false, asked: true }, null],
    [{ stopped: true, failed: true, asked: false }, null],
  ];
  for (const [end, kind] of cases) assert.equal(noticeKindOf(end), kind, JSON.stringify(end));
});

test("only a visible, focused window on that very conversation keeps the phone quiet", () => {
  const watching = { visible: true, focused: true, activeProjectId: "p1" };
  assert.equal(desktopIsWatching(watching, "p1"), true);
  assert.equal(desktopIsWatching(watching, "p2"), false);
  assert.equal(desktopIsWatching({ ...watching, focused: false }, "p1"), false);
  assert.equal(desktopIsWatching({ ...watching, visible: false }, "p1"), false);
  assert.equal(desktopIsWatching({ ...watching, activeProjectId: null }, "p1"), false);
});

test("subscriptions go out only when made with this desktop's key and well formed", () => {
  const keys = { p256dh: "BCVxsr7N_eNgVRqv", auth: "BTBZMqHH6r4Tts7J_aSIgg" };
  const good = { endpoint: "https://push.example.net/a", keys, applicationServerKey: "OURS" };
  const docs = [
    { id: "a", data: good },
    { id: "other-desktop", data: { ...good, applicationServerKey: "THEIRS" } },
    { id: "no-endpoint", data: { ...good, endpoint: 5 } },
    { id: "no-keys", data: { ...good, keys: null } },
    { id: "padded", data: { ...good, keys: { ...keys, auth: "a+b/==" } } },
    { id: "b", data: { ...good, deviceName: "Pixel" } },
  ];
  assert.deepEqual(
    subscriptionsFor(docs, "OURS").map((s) => s.id),
    ["a", "b"],
  );
  assert.deepEqual(subscriptionsFor(docs, "OURS")[0], { id: "a", endpoint: good.endpoint, keys });
});
