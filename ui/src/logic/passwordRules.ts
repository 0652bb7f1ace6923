// Sign-up password hints. Letters are ASCII only: the account service and the mobile clients agree on
// this rule, and accented or Hangul letters do not count.

export interface PasswordChecks {
  length: boolean;
  letters: boolean;
  numbers: boolean;
}

export const kMinPasswordLength = 8;

export function checkPassword(password: string): PasswordChecks {
  return {
    length: password.length >= kMinPasswordLength,
    letters: /[A-Za-z]/.test(password),
    numbers: /[0-9]/.test(password),
  };
}

export function isStrongPassword(password: string): boolean {
  const c = checkPassword(password);
  return c.length && c.letters && c.numbers;
}
