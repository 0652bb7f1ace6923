import assert from "node:assert/strict";
import { test } from "node:test";
import { updateRequestToHandle, usageRequestToAnswer } from "./remoteRequests";

const at = (ms: number): { toMillis(): number } => ({ toMillis: () => ms });

test("usage requests: which ones this desktop answers", () => {
  const cases: [string, Record<string, unknown> | null, number, number | null][] = [
    ["no document", null, 0, null],
    ["not requested", { requested: false, requestedAt: at(5) }, 0, null],
    ["requested flag as text is not a request", { requested: "true", requestedAt: at(5) }, 0, null],
    ["pending at sign-in is answered (later than 0)", { requested: true, requestedAt: at(5) }, 0, 5],
    ["no requestedAt is never answered", { requested: true }, 0, null],
    ["server time still empty is not answered yet", { requested: true, requestedAt: null }, 0, null],
    ["addressed to this desktop", { requested: true, desktopId: "me", requestedAt: at(9) }, 5, 9],
    ["addressed to another desktop", { requested: true, desktopId: "other", requestedAt: at(9) }, 5, null],
    ["the same request again (own answer echoed)", { requested: true, requestedAt: at(9) }, 9, null],
    ["an older request", { requested: true, requestedAt: at(8) }, 9, null],
    ["time stored as a number", { requested: true, requestedAt: 12 }, 9, 12],
  ];
  for (const [name, data, last, want] of cases) {
    assert.equal(usageRequestToAnswer(data, "me", last), want, name);
  }
});

test("update requests: handled once per requestedAt", () => {
  assert.equal(updateRequestToHandle({ requested: true, requestedAt: at(3) }, 0), 3);
  assert.equal(updateRequestToHandle({ requested: true, requestedAt: at(3) }, 3), null);
  assert.equal(updateRequestToHandle({ requested: true }, 0), null);
  assert.equal(updateRequestToHandle({ requested: false, requestedAt: at(4) }, 0), null);
});
