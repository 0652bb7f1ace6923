import assert from "node:assert/strict";
import { test } from "node:test";

import { resetCodeFrom, type PendingAction } from "./pendingReset";

const link = (code: string, mode = "resetPassword"): string =>
  `http://127.0.0.1:4000/emulator/action?mode=${mode}&lang=en&oobCode=${code}&apiKey=k`;

test("the newest valid reset link's code is taken; verification links, expired links and bad links are not", () => {
  const now = 1_000_000;
  const cases: Array<{ name: string; actions: PendingAction[]; expected: string | null }> = [
    { name: "none", actions: [], expected: null },
    {
      name: "one reset link",
      actions: [{ requestType: "PASSWORD_RESET", link: link("abc"), expiresAtMs: now + 1 }],
      expected: "abc",
    },
    {
      name: "only a verification link",
      actions: [{ requestType: "VERIFY_EMAIL", link: link("v", "verifyEmail"), expiresAtMs: now + 9 }],
      expected: null,
    },
    {
      name: "expired at this moment",
      actions: [{ requestType: "PASSWORD_RESET", link: link("old"), expiresAtMs: now }],
      expected: null,
    },
    {
      name: "the later of two",
      actions: [
        { requestType: "PASSWORD_RESET", link: link("first"), expiresAtMs: now + 10 },
        { requestType: "PASSWORD_RESET", link: link("second"), expiresAtMs: now + 20 },
      ],
      expected: "second",
    },
    {
      name: "not an address, or no code",
      actions: [
        { requestType: "PASSWORD_RESET", link: "not a link", expiresAtMs: now + 10 },
        { requestType: "PASSWORD_RESET", link: "http://127.0.0.1:4000/emulator/action", expiresAtMs: now + 10 },
      ],
      expected: null,
    },
  ];
  for (const c of cases) assert.equal(resetCodeFrom(c.actions, now), c.expected, c.name);
});
