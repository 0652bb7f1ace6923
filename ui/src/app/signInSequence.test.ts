import assert from "node:assert/strict";
import { test } from "node:test";
import type { CloudUser } from "../cloud/auth";
import { hooks as realHooks, type SessionHooks } from "./hooks";
import { runSignInSequence, type SignInDeps } from "./signInSequence";

const kUser: CloudUser = { uid: "u1", email: "a@example.com", emailVerified: true, displayName: null };

interface WorldOptions {
  bridge?: boolean;
  installed?: boolean | "fail";
  authenticated?: boolean | "fail";
  apiKey?: string | null;
  onboardingDue?: boolean;
  /** Name of a step after which the user signs out. */
  signOutAfter?: string;
  failingHook?: keyof SessionHooks;
}

function world(opts: WorldOptions = {}) {
  const calls: string[] = [];
  let signedIn = true;
  const step = (name: string, result: unknown = undefined) => () => {
    calls.push(name);
    if (opts.signOutAfter === name) signedIn = false;
    return Promise.resolve(result);
  };
  const hooks = Object.fromEntries(
    Object.keys(realHooks).map((name) => [
      name,
      () => {
        calls.push(name);
        if (opts.signOutAfter === name) signedIn = false;
        if (opts.failingHook === name) throw new Error("boom");
      },
    ]),
  ) as unknown as SessionHooks;
  const answer = (value: boolean | "fail" | undefined, key: string) => () => {
    calls.push(key === "installed" ? "check_claude" : "check_claude_auth");
    return value === "fail" ? Promise.reject("command failed") : Promise.resolve({ [key]: value ?? true });
  };
  const deps: SignInDeps = {
    hasBridge: () => opts.bridge ?? true,
    checkClaude: answer(opts.installed, "installed") as SignInDeps["checkClaude"],
    readApiKey: step("readApiKey", opts.apiKey ?? null) as SignInDeps["readApiKey"],
    checkClaudeAuth: answer(opts.authenticated, "authenticated") as SignInDeps["checkClaudeAuth"],
    settleDesktopId: step("settleDesktopId", "desk-1") as SignInDeps["settleDesktopId"],
    ensureClaudeSettings: step("ensureClaudeSettings"),
    showScreen: (id) => calls.push(`show:${id}`),
    onboardingDue: () => opts.onboardingDue ?? false,
    showSignedIn: (email) => calls.push(`signedIn:${email}`),
    loadSettings: step("loadSettings") as SignInDeps["loadSettings"],
    startSettingsWatch: () => calls.push("startSettingsWatch"),
    requestNotificationPermission: () => calls.push("requestNotificationPermission"),
    warn: () => undefined,
    hooks,
  };
  return { calls, deps, isCurrent: () => signedIn };
}

const kFullRun = [
  "check_claude",
  "readApiKey",
  "check_claude_auth",
  "settleDesktopId",
  "ensureClaudeSettings",
  "startUsageRequestListener",
  "startUpdateRequestListener",
  "clearStaleUpdateStatus",
  "show:dashboard-section",
  "bindTeamHeaderHandlers",
  "signedIn:a@example.com",
  "loadSettings",
  "startModelListListener",
  "startSettingsWatch",
  "requestNotificationPermission",
  "registerDesktop",
  "startHeartbeat",
  "startUsagePoll",
  "startScheduleRunner",
  "startAlertRunner",
  "startUploadExpiry",
  "claimOwnProjects",
  "startPairingListener",
  "startTrustedDevicesListener",
  "startProjectListeners",
];

test("a returning user goes through every step in the fixed order", async () => {
  const w = world();
  assert.equal(await runSignInSequence(kUser, w.deps, w.isCurrent), "done");
  assert.deepEqual(w.calls, kFullRun);
});

test("onboarding, when due, runs after registration and before the session's timers; the dashboard waits for it", async () => {
  const w = world({ onboardingDue: true });
  await runSignInSequence(kUser, w.deps, w.isCurrent);
  const expected = kFullRun.filter((c) => c !== "show:dashboard-section");
  expected.splice(expected.indexOf("registerDesktop") + 1, 0, "runOnboarding");
  assert.deepEqual(w.calls, expected);
});

test("the Claude Code checks decide between the install screen, the auth screen and going on", async () => {
  const cases: [string, WorldOptions, string, string[]][] = [
    ["not installed", { installed: false }, "needs-install", ["check_claude", "show:claude-install-section"]],
    [
      "installed, not signed in, no key",
      { authenticated: false },
      "needs-auth",
      ["check_claude", "readApiKey", "check_claude_auth", "show:claude-auth-section"],
    ],
    ["a stored API key skips the sign-in check", { authenticated: false, apiKey: "sk-ant-x" }, "done", ["check_claude", "readApiKey", "settleDesktopId"]],
    ["failing checks are ignored", { installed: "fail", authenticated: "fail" }, "done", ["check_claude", "readApiKey", "check_claude_auth", "settleDesktopId"]],
    ["no bridge: no checks at all", { bridge: false, installed: false, authenticated: false }, "done", ["settleDesktopId"]],
  ];
  for (const [name, opts, outcome, prefix] of cases) {
    const w = world(opts);
    assert.equal(await runSignInSequence(kUser, w.deps, w.isCurrent), outcome, name);
    assert.deepEqual(w.calls.slice(0, prefix.length), prefix, name);
    if (outcome !== "done") assert.equal(w.calls.length, prefix.length, `${name}: nothing after the screen`);
  }
});

test("a sign-out while a step waits ends the sequence before anything else starts", async () => {
  for (const waitingStep of ["settleDesktopId", "loadSettings", "registerDesktop", "runOnboarding", "claimOwnProjects"]) {
    const w = world({ signOutAfter: waitingStep, onboardingDue: true });
    assert.equal(await runSignInSequence(kUser, w.deps, w.isCurrent), "superseded", waitingStep);
    assert.equal(w.calls.at(-1), waitingStep, `${waitingStep}: nothing started after it`);
  }
});

test("a feature that fails to start does not keep the later ones from starting", async () => {
  const w = world({ failingHook: "startHeartbeat" });
  assert.equal(await runSignInSequence(kUser, w.deps, w.isCurrent), "done");
  assert.deepEqual(w.calls, kFullRun);
});
