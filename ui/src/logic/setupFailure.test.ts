import assert from "node:assert/strict";
import { test } from "node:test";
import { en } from "../i18n/en";
import { setupFailureAdvice, setupFailureCause, type SetupFailureCause } from "./setupFailure";

test("the cause a failed set-up shows is read from the installer's own words", () => {
  const cases: Array<[string, string[], SetupFailureCause]> = [
    ["curl without a resolver", ["Installing Claude Code...", "curl: (6) Could not resolve host: claude.ai"], "network"],
    ["npm offline", ["npm ERR! code ENOTFOUND", "npm ERR! network request to https://registry.npmjs.org failed"], "network"],
    ["a refused connection", ["curl: (7) Failed to connect to claude.ai port 443: Connection refused"], "network"],
    ["npm's global folder", ["npm ERR! Error: EACCES: permission denied, mkdir '/usr/lib/node_modules'"], "permission"],
    ["a full disk", ["tar: node/bin/node: Wrote only 512 of 10240 bytes", "write error: No space left on device"], "disk"],
    ["npm on a full disk says ENOSPC, not EACCES", ["npm ERR! code ENOSPC", "npm ERR! syscall write"], "disk"],
    ["a full disk that also failed a write", ["ENOSPC: no space left on device, write (permission denied after)"], "disk"],
    ["a locked keyring", ["Failed to store API key: the keyring collection is locked"], "keyring"],
    ["a refused keychain", ["Failed to store API key: keychain unavailable"], "keyring"],
    ["the last cause wins over an earlier retry", ["curl: (28) Operation timed out", "retrying", "EACCES: permission denied"], "permission"],
    ["nothing recognisable", ["Installation failed: npm exited with status 1"], "unknown"],
    ["an empty log", [], "unknown"],
  ];
  for (const [name, lines, expected] of cases) assert.equal(setupFailureCause(lines), expected, name);
});

test("every cause has words and a next step in the text tables", () => {
  const causes: SetupFailureCause[] = ["network", "permission", "disk", "keyring", "unknown"];
  for (const cause of causes) {
    const { cause: words, action } = setupFailureAdvice(cause);
    assert.ok(en[words], `${words} is a text`);
    assert.ok(en[action], `${action} is a text`);
  }
});
