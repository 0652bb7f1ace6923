import assert from "node:assert/strict";
import { test } from "node:test";
import { checkPassword, isStrongPassword } from "./passwordRules";

test("password hints test length, ASCII letters and digits independently", () => {
  const cases: [string, string, { length: boolean; letters: boolean; numbers: boolean }][] = [
    ["eight digits meet length and numbers only", "12345678", { length: true, letters: false, numbers: true }],
    ["seven characters are too short", "abc1234", { length: false, letters: true, numbers: true }],
    ["accented letters are not ASCII letters", "éèàçüö12", { length: true, letters: false, numbers: true }],
    ["Hangul letters are not ASCII letters", "비밀번호비밀번호1", { length: true, letters: false, numbers: true }],
    ["full-width digits are not 0 to 9", "abcdefgh１２", { length: true, letters: true, numbers: false }],
    ["upper case letters count", "PASSWORD9", { length: true, letters: true, numbers: true }],
    ["empty password meets nothing", "", { length: false, letters: false, numbers: false }],
  ];
  for (const [name, password, expected] of cases) {
    assert.deepEqual(checkPassword(password), expected, name);
    assert.equal(isStrongPassword(password), expected.length && expected.letters && expected.numbers, name);
  }
});

test("length counts the password as typed, spaces included", () => {
  assert.equal(checkPassword(" a1     ").length, true);
});
