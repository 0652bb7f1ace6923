// Runs the same Auth cases against vexlo-cloud and the firebase-tools Auth
// emulator and prints where the answers differ. A difference listed in
// kept-differences.json is one we keep on purpose (with the reason); any other
// one fails the run. Usage: node compare.mjs VEXLO_CLOUD_BIN
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const PROJECT = 'demo-vexlo';
const cloudBin = process.argv[2];
if (!cloudBin) {
  console.error('usage: node compare.mjs VEXLO_CLOUD_BIN');
  process.exit(2);
}

function freePort() {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.on('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

// Starts a program and resolves once its output matches `ready`.
function startProgram(command, args, options, ready, name) {
  const child = spawn(command, args, { ...options, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`${name} did not start in 120 s:\n${log}`)), 120000);
    const onData = (chunk) => {
      log += chunk;
      const m = ready.exec(log);
      if (m) {
        clearTimeout(timer);
        ok({ child, match: m, log: () => log });
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => fail(new Error(`${name} exited (${code}):\n${log}`)));
  });
}

function stop(child) {
  if (child.exitCode !== null) return Promise.resolve();
  return new Promise((ok) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 15000);
    child.once('exit', () => {
      clearTimeout(timer);
      ok();
    });
    child.kill('SIGINT');
  });
}

async function startVexlo(dir) {
  const { child, match } = await startProgram(
    cloudBin,
    ['--port', '0', '--data', join(dir, 'data'), '--project', PROJECT],
    {},
    /listening on http:\/\/127\.0\.0\.1:(\d+)/,
    'vexlo-cloud',
  );
  const secret = readFileSync(join(dir, 'data', 'admin-secret')).toString('hex');
  const codeHeaders = { Authorization: `Bearer ${secret}` };
  return { name: 'vexlo', child, base: `http://127.0.0.1:${match[1]}`, codeHeaders };
}

async function startEmulator(dir) {
  const [auth, hub, logging] = [await freePort(), await freePort(), await freePort()];
  writeFileSync(
    join(dir, 'firebase.json'),
    JSON.stringify({
      emulators: {
        auth: { host: '127.0.0.1', port: auth },
        hub: { host: '127.0.0.1', port: hub },
        logging: { host: '127.0.0.1', port: logging },
        ui: { enabled: false },
        singleProjectMode: true,
      },
    }),
  );
  const firebase = join(here, 'node_modules', '.bin', 'firebase');
  // Its own home, so it neither reads nor writes a login or settings of the user.
  const env = { ...process.env, HOME: dir, XDG_CONFIG_HOME: join(dir, 'config'), FIREBASE_CLI_DISABLE_UPDATE_CHECK: '1' };
  const { child } = await startProgram(
    firebase,
    ['emulators:start', '--only', 'auth', '--project', PROJECT],
    { cwd: dir, env },
    /All emulators ready/,
    'the Auth emulator',
  );
  return { name: 'emulator', child, base: `http://127.0.0.1:${auth}`, codeHeaders: {} };
}

// ---- Requests ----

async function call(server, op, body) {
  const url = `${server.base}/identitytoolkit.googleapis.com/v1/accounts:${op}?key=fake-api-key`;
  const headers = { 'Content-Type': 'application/json' };
  const res = await fetch(url, { method: 'POST', headers, body: JSON.stringify(body) });
  return { status: res.status, body: await res.json().catch(() => null) };
}

async function refresh(server, form) {
  const res = await fetch(`${server.base}/securetoken.googleapis.com/v1/token?key=fake-api-key`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(form).toString(),
  });
  return { status: res.status, body: await res.json().catch(() => null) };
}

async function latestCode(server, email, requestType) {
  const res = await fetch(`${server.base}/emulator/v1/projects/${PROJECT}/oobCodes`, { headers: server.codeHeaders });
  const { oobCodes = [] } = await res.json();
  const found = oobCodes.filter((c) => c.email === email && c.requestType === requestType);
  return found.length ? found[found.length - 1].oobCode : 'no-code';
}

function claims(token) {
  try {
    return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());
  } catch {
    return null;
  }
}

async function nextSecond(after) {
  while (Math.floor(Date.now() / 1000) <= after) await new Promise((ok) => setTimeout(ok, 50));
}

// ---- What is compared: the status, the error text, and the members of an answer ----

const kept = JSON.parse(readFileSync(join(here, 'kept-differences.json'), 'utf8'));
// Members (of answers, accounts and token payloads) that differ on purpose are left out on both sides.
const keysOf = (o) =>
  o && typeof o === 'object'
    ? Object.keys(o)
        .filter((k) => !kept.members[k])
        .sort()
        .join(',')
    : String(o);

function outcome(r, pick = () => ({})) {
  if (r.status !== 200) return { status: r.status, error: r.body?.error?.message ?? keysOf(r.body) };
  return { status: 200, members: keysOf(r.body), ...pick(r.body) };
}

const tokenClaims = (token) => keysOf(claims(token));
const signedIn = (b) => ({
  email: b.email,
  registered: b.registered,
  expiresIn: b.expiresIn,
  claims: tokenClaims(b.idToken),
});
const account = (b) => {
  const u = b.users?.[0] ?? {};
  return { user: keysOf(u), email: u.email, emailVerified: u.emailVerified, provider: keysOf(u.providerUserInfo?.[0]) };
};
const refreshed = (b) => ({ token_type: b.token_type, expires_in: b.expires_in, claims: tokenClaims(b.id_token) });

// The cases, in order, on one fresh server; each records what is compared.
async function runCases(server) {
  const out = {};
  const op = (name, body) => call(server, name, body);
  const signInAs = (email, password) => op('signInWithPassword', { email, password, returnSecureToken: true });
  const signUpAs = (email, password) => op('signUp', { email, password, returnSecureToken: true });
  const renew = (refreshToken) => refresh(server, { grant_type: 'refresh_token', refresh_token: refreshToken });
  const check = async (name, request, pick) => {
    const response = await request;
    out[name] = outcome(response, pick);
    return response;
  };
  const emailOf = (b) => ({ email: b.email });
  const codeAnswer = (b) => ({ email: b.email, requestType: b.requestType });
  const email = 'ada@example.com';
  const password = 'first-secret';

  await check('signUp: a new account', signUpAs(email, password), signedIn);
  await check('signUp: the same e-mail again', signUpAs(email, 'other-secret'));
  await check('signUp: the e-mail in other case', signUpAs('ADA@example.com', password));
  await check('signUp: a weak password', signUpAs('b@example.com', '12345'));
  await check('signUp: no password', op('signUp', { email: 'b@example.com', returnSecureToken: true }));
  await check('signUp: an invalid e-mail', signUpAs('not-an-address', password));

  await check('signIn: wrong password', signInAs(email, 'wrong-secret'));
  await check('signIn: unknown e-mail', signInAs('nobody@example.com', password));
  await check('signIn: no password', op('signInWithPassword', { email, returnSecureToken: true }));
  const signIn = await check('signIn: right password', signInAs(email, password), signedIn);
  await check('signIn: e-mail in other case', signInAs('Ada@Example.com', password), emailOf);
  let idToken = signIn.body?.idToken;
  const firstRefresh = signIn.body?.refreshToken;

  await check('lookup: own account', op('lookup', { idToken }), account);
  await check('lookup: a forged token', op('lookup', { idToken: 'e30.e30.' }));

  const continueUrl = 'https://example.com/auth/action';
  const verify = { requestType: 'VERIFY_EMAIL', idToken, continueUrl };
  await check('sendOobCode VERIFY_EMAIL', op('sendOobCode', verify), emailOf);
  await check('sendOobCode VERIFY_EMAIL without a token', op('sendOobCode', { requestType: 'VERIFY_EMAIL' }));
  const verifyCode = await latestCode(server, email, 'VERIFY_EMAIL');
  await check('update: apply the verification code', op('update', { oobCode: verifyCode }), (b) => ({
    email: b.email,
    emailVerified: b.emailVerified,
  }));
  await check('update: the verification code again', op('update', { oobCode: verifyCode }));
  await check('lookup: after verification', op('lookup', { idToken }), account);
  await check('refresh: after verification', renew(firstRefresh), (b) => ({
    ...refreshed(b),
    email_verified: claims(b.id_token)?.email_verified,
  }));

  // Sessions from before a password change are told apart by the second they signed in.
  await nextSecond(claims(idToken)?.iat ?? 0);
  await check('sendOobCode PASSWORD_RESET', op('sendOobCode', { requestType: 'PASSWORD_RESET', email }), emailOf);
  await check(
    'sendOobCode PASSWORD_RESET for an unknown e-mail',
    op('sendOobCode', { requestType: 'PASSWORD_RESET', email: 'nobody@example.com' }),
  );
  await check('sendOobCode with an unknown type', op('sendOobCode', { requestType: 'SOMETHING', email }));
  const resetCode = await latestCode(server, email, 'PASSWORD_RESET');
  await check('resetPassword: check the code', op('resetPassword', { oobCode: resetCode }), codeAnswer);
  await check('resetPassword: a weak new password', op('resetPassword', { oobCode: resetCode, newPassword: '123' }));
  await check(
    'resetPassword: set the new password',
    op('resetPassword', { oobCode: resetCode, newPassword: 'second-secret' }),
    codeAnswer,
  );
  const third = 'third-secret';
  await check('resetPassword: the code again', op('resetPassword', { oobCode: resetCode, newPassword: third }));
  await check('resetPassword: an unknown code', op('resetPassword', { oobCode: 'made-up', newPassword: third }));
  await check('signIn: the old password after a reset', signInAs(email, password));
  const afterReset = await check('signIn: the new password after a reset', signInAs(email, 'second-secret'), signedIn);
  await check('refresh: a token from before the reset', renew(firstRefresh));
  await check('lookup: an ID token from before the reset', op('lookup', { idToken }));
  idToken = afterReset.body?.idToken;
  const secondRefresh = afterReset.body?.refreshToken;
  await check('lookup: after the reset', op('lookup', { idToken }), account);

  // A reset by an account that never verified its address.
  await signUpAs('unverified@example.com', password);
  await op('sendOobCode', { requestType: 'PASSWORD_RESET', email: 'unverified@example.com' });
  const unverifiedCode = await latestCode(server, 'unverified@example.com', 'PASSWORD_RESET');
  await op('resetPassword', { oobCode: unverifiedCode, newPassword: 'second-secret' });
  const unverified = await signInAs('unverified@example.com', 'second-secret');
  const unverifiedToken = unverified.body?.idToken;
  await check('lookup: an unverified account after a reset', op('lookup', { idToken: unverifiedToken }), account);
  await nextSecond(claims(idToken)?.iat ?? 0);

  await check('update: a weak password', op('update', { idToken, password: '123', returnSecureToken: true }));
  const newPassword = await check(
    'update: the password',
    op('update', { idToken, password: 'fourth-secret', returnSecureToken: true }),
    (b) => ({ email: b.email, claims: tokenClaims(b.idToken) }),
  );
  await check('refresh: a token from before the password change', renew(secondRefresh));
  await check('signIn: the password set by update', signInAs(email, 'fourth-secret'), signedIn);
  idToken = newPassword.body?.idToken ?? idToken;

  await signUpAs('taken@example.com', password);
  await check(
    'update: the e-mail to a taken one',
    op('update', { idToken, email: 'taken@example.com', returnSecureToken: true }),
  );
  const changed = await check(
    'update: the e-mail',
    op('update', { idToken, email: 'ada.new@example.com', returnSecureToken: true }),
    (b) => ({ email: b.email, emailVerified: b.emailVerified }),
  );
  idToken = changed.body?.idToken ?? idToken;
  const afterChange = await check('lookup: after the e-mail change', op('lookup', { idToken }), account);
  // Whichever address the account has now, so the cases below do not depend on the change.
  const emailNow = afterChange.body?.users?.[0]?.email ?? email;
  await check('signIn: the current e-mail', signInAs(emailNow, 'fourth-secret'), (b) => ({ registered: b.registered }));
  await check('update: the display name', op('update', { idToken, displayName: 'Ada' }), (b) => ({
    displayName: b.displayName,
  }));
  await check('lookup: after naming', op('lookup', { idToken }), (b) => ({ displayName: b.users?.[0]?.displayName }));

  const current = await signInAs(emailNow, 'fourth-secret');
  const refreshToken = current.body?.refreshToken;
  idToken = current.body?.idToken ?? idToken;
  const fresh = await check('refresh: a current token', renew(refreshToken), refreshed);
  out['refresh: the user_id matches'] = { same: !!fresh.body?.user_id && fresh.body.user_id === current.body?.localId };
  await check('refresh: an unknown token', renew('made-up'));
  await check('refresh: no token', refresh(server, { grant_type: 'refresh_token' }));
  await check('refresh: another grant type', refresh(server, { grant_type: 'password', refresh_token: refreshToken }));

  await check('delete: the account', op('delete', { idToken }), () => ({}));
  await check('lookup: after delete', op('lookup', { idToken }));
  await check('signIn: after delete', signInAs(emailNow, 'fourth-secret'));
  await check('refresh: after delete', renew(refreshToken));
  await check('signUp: the deleted e-mail again', signUpAs(emailNow, password), (b) => ({ registered: b.registered }));
  return out;
}

const dirs = [mkdtempSync(join(tmpdir(), 'vexlo-auth-a-')), mkdtempSync(join(tmpdir(), 'vexlo-auth-b-'))];
const servers = [];
let failed = false;
try {
  servers.push(await startVexlo(dirs[0]));
  servers.push(await startEmulator(dirs[1]));
  const [ours, theirs] = [await runCases(servers[0]), await runCases(servers[1])];
  for (const [member, why] of Object.entries(kept.members)) console.log(`KEPT  member "${member}" left out: ${why}`);
  let differences = 0;
  for (const name of Object.keys(ours)) {
    const [a, b] = [JSON.stringify(ours[name]), JSON.stringify(theirs[name])];
    if (a === b) {
      if (kept.cases[name]) {
        console.log(`GONE  ${name}: listed as a kept difference, but both now answer ${a}`);
        failed = true;
      }
      continue;
    }
    ++differences;
    const why = kept.cases[name];
    console.log(`${why ? 'KEPT' : 'DIFF'}  ${name}\n        vexlo:    ${a}\n        emulator: ${b}`);
    if (why) console.log(`        why: ${why}`);
    if (!why) failed = true;
  }
  const verdict = failed ? 'not all as kept-differences.json lists' : 'all as kept-differences.json lists';
  console.log(`${Object.keys(ours).length} cases, ${differences} differ, ${verdict}`);
} catch (e) {
  console.error(e);
  failed = true;
} finally {
  for (const s of servers) await stop(s.child);
  for (const d of dirs) rmSync(d, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
