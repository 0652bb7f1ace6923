import assert from "node:assert/strict";
import { test } from "node:test";
import { isInsideFolder, normalizeAbsolute, refusalForUpload } from "./pathRules";

test("normalising absolute paths", () => {
  const cases: [string, string | null][] = [
    ["/a/./b//c/", "/a/b/c"],
    ["/a/b/../../../etc", "/etc"],
    ["relative/x", null],
    ["", null],
  ];
  for (const [p, want] of cases) assert.equal(normalizeAbsolute(p), want, p);
});

test("inside a folder", () => {
  const cases: [string, string, boolean][] = [
    ["/w/app/build/a.apk", "/w/app", true],
    ["/w/app/build/a.apk", "/w/app/", true],
    ["/w/app", "/w/app", false],
    ["/w/application/x", "/w/app", false],
    ["/w/app/../secret/x", "/w/app", false],
  ];
  for (const [p, folder, want] of cases) assert.equal(isInsideFolder(p, folder), want, `${p} in ${folder}`);
});

test("which files an answer may send", () => {
  const personal = { teamMode: false, projectFolder: "/home/u/app" };
  const team = { teamMode: true, projectFolder: "/home/u/app" };
  const cases: [string, string, typeof personal, boolean][] = [
    ["a file of the project", "/home/u/app/out/report.pdf", personal, true],
    ["elsewhere in a personal project", "/home/u/Downloads/a.zip", personal, true],
    ["ssh keys", "/home/u/.ssh/id_ed25519", personal, false],
    ["ssh keys in another case", "/home/u/.SSH/id_rsa", personal, false],
    ["Claude Code's credentials", "/home/u/.claude/.credentials.json", personal, false],
    ["gnupg", "/home/u/.gnupg/private-keys-v1.d/k", personal, false],
    ["dotted escape into ssh", "/home/u/app/../.ssh/id_rsa", personal, false],
    ["a name that only starts like a protected one", "/home/u/app/.sshd_config", personal, true],
    ["a relative path", "out/report.pdf", personal, false],
    ["a team project's own file", "/home/u/app/dist/app.apk", team, true],
    ["a team project reaching outside", "/home/u/notes.txt", team, false],
    ["a team project escaping with ..", "/home/u/app/../other/x", team, false],
  ];
  for (const [name, path, options, allowed] of cases) {
    assert.equal(refusalForUpload(path, options) === null, allowed, name);
  }
});
