// The per-user install updates itself: the packaged program, installed in a
// throw-away home, checks a loopback update server through its own page,
// refuses a release signed by another key and a tampered download (and still
// starts as the old version), then downloads and installs the next version,
// restarts into it and removes the old one. Run by package_test.sh, which
// installs the program, packs and signs the next version and passes:
//   VEXLO_SU_HOME, VEXLO_SU_RUNTIME  the home with the install, its runtime folder
//   VEXLO_SU_RELEASE                 a release folder (updates/latest.json and the
//                                    archive) signed with the key the program trusts
//   VEXLO_SU_FOREIGN                 the same release signed with another key
//   VEXLO_SU_KEY                     the trusted public key, as the build setting
//   VEXLO_SU_FROM, VEXLO_SU_TO       the installed and the next version
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { attachToApp, killDetached, launchApp } from '../support/app_launcher.mjs';
import { eventually } from '../support/eventually.mjs';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must be set (see package_test.sh)`);
  return value;
};
const home = env('VEXLO_SU_HOME');
const from = env('VEXLO_SU_FROM');
const to = env('VEXLO_SU_TO');
const root = path.join(home, '.local', 'share', 'vexlo-desktop');
const program = path.join(home, '.local', 'bin', 'vexlo');
const dirs = {
  root: path.dirname(home),
  home,
  config: path.join(home, '.config'),
  data: path.join(home, '.local', 'share'),
  cache: path.join(home, '.cache'),
  runtime: env('VEXLO_SU_RUNTIME'),
  remove: () => {},
};

// The files of one release folder as the server offers them.
function releaseFiles(folder) {
  const updates = path.join(folder, 'updates');
  return new Map(fs.readdirSync(updates).map((name) => [`/updates/${name}`, fs.readFileSync(path.join(updates, name))]));
}

// One loopback update server for the whole walk; `offer` switches what it serves.
let served = new Map();
const server = http.createServer((req, res) => {
  const body = served.get(req.url);
  if (!body) {
    res.writeHead(404).end('not found');
    return;
  }
  res.writeHead(200, { 'Content-Length': body.length }).end(body);
});
const offer = (files) => {
  served = files;
};

const archiveName = (files) => [...files.keys()].find((name) => name.endsWith('.tar.gz'));
const trusted = releaseFiles(env('VEXLO_SU_RELEASE'));
const foreign = releaseFiles(env('VEXLO_SU_FOREIGN'));
// Same size, one byte changed: only the signature can tell.
const tampered = new Map(trusted);
{
  const bytes = Buffer.from(trusted.get(archiveName(trusted)));
  bytes[Math.floor(bytes.length / 2)] ^= 0x5a;
  tampered.set(archiveName(trusted), bytes);
}

const installed = () => fs.readlinkSync(path.join(root, 'current'));
const versionsOnDisk = () => fs.readdirSync(path.join(root, 'versions')).sort();
const incoming = () => {
  try {
    return fs.readdirSync(path.join(root, '.incoming'));
  } catch {
    return [];
  }
};
// What the installed program reports when it is started.
const startedVersion = () => execFileSync(program, ['--version'], { encoding: 'utf8' }).split(' ')[1];

const until = (what, check, timeoutMs = 30000) => eventually(check, Boolean, timeoutMs, what);

// The page's elements are used through the DOM: before sign-in the
// dashboard that holds the banner is not on screen, but the flow behind it
// is the page's own.
const click = (page, id) => page.evaluate((elementId) => document.getElementById(elementId).click(), id);
const text = (page, id) => page.evaluate((elementId) => document.getElementById(elementId)?.textContent ?? '', id);
const button = (page, id) =>
  page.evaluate((elementId) => {
    const b = document.getElementById(elementId);
    return { text: b.textContent, enabled: !b.disabled };
  }, id);

// Processes running a program of the install (the successor leads its own
// session, so it is found by its program, not by its parent).
const runningFromInstall = () =>
  fs
    .readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .map(Number)
    .filter((pid) => {
      try {
        return fs.readlinkSync(`/proc/${pid}/exe`).startsWith(path.join(root, 'versions') + path.sep);
      } catch {
        return false;
      }
    });

let app;
let successor;
const consoleLines = [];

before(async () => {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  offer(foreign);
  app = await launchApp({
    executable: program,
    dirs,
    env: {
      LANG: 'en_US.UTF-8',
      VEXLO_TEST_UPDATE_BASE_URL: `http://127.0.0.1:${server.address().port}`,
      VEXLO_TEST_UPDATE_PUBLIC_KEY: env('VEXLO_SU_KEY'),
    },
  });
  app.page.on('console', (message) => consoleLines.push(message.text()));
  await app.page.locator('#settings-version', { hasText: `v${from}` }).waitFor({ state: 'attached', timeout: 30000 });
});

after(async () => {
  await successor?.close();
  await app?.stop();
  for (const pid of runningFromInstall()) await killDetached(pid);
  server.close();
});

test('a release signed by another key is refused at the check and nothing is offered', async () => {
  await click(app.page, 'settings-check-update');
  await until('the refusal in the console', () => consoleLines.some((l) => l.startsWith('[Update] Check result:')));
  const refusal = consoleLines.find((l) => l.startsWith('[Update] Check result:'));
  assert.match(refusal, /Update refused: it is signed with another key/);
  assert.ok(await app.page.evaluate(() => document.getElementById('update-banner').classList.contains('hidden')));
});

test('a tampered download is refused, shown as failed, and the old version stays and starts', async () => {
  offer(tampered);
  await click(app.page, 'settings-check-update');
  await until('the offer', async () => (await text(app.page, 'update-banner-text')).includes(`New version ${to} is available!`));
  await click(app.page, 'update-banner-action');
  await until('the failure', async () => (await button(app.page, 'update-banner-action')).text === 'Update failed');
  const failure = consoleLines.find((l) => l.startsWith('[Update] Download failed:'));
  assert.match(failure, /Update refused: the signature does not match the downloaded file/);
  assert.deepEqual(await button(app.page, 'settings-update-action'), { text: 'Update failed', enabled: true });

  assert.equal(installed(), `versions/${from}`);
  assert.deepEqual(versionsOnDisk(), [from]);
  assert.deepEqual(incoming(), []);
  assert.equal(startedVersion(), from);
});

test('the retry installs the next version, the restart runs it and the old one is removed', async () => {
  offer(trusted);
  // The failed button is still bound to the same update.
  await click(app.page, 'update-banner-action');
  await until('ready to restart', async () => {
    const state = await button(app.page, 'update-banner-action');
    return state.text === 'Restart to finish update' && state.enabled;
  });
  assert.equal(installed(), `versions/${to}`);
  // The old version stays until the new one has started.
  assert.deepEqual(versionsOnDisk(), [from, to].sort());
  assert.equal(startedVersion(), to);

  // The page goes away with the process, maybe before the click answers.
  await click(app.page, 'update-banner-action').catch(() => {});
  const exit = await app.proc.exited;
  assert.deepEqual(exit, { code: 0, signal: null }, app.output());

  // The successor was started with the same arguments, DevTools port included.
  successor = await attachToApp(app.devtoolsPort, { timeoutMs: 60000 });
  await successor.page.locator('#settings-version', { hasText: `v${to}` }).waitFor({ state: 'attached', timeout: 30000 });
  const newProgram = path.join(root, 'versions', to, 'bin', 'vexlo');
  assert.deepEqual(
    runningFromInstall().map((pid) => fs.readlinkSync(`/proc/${pid}/exe`)),
    [newProgram],
    'only the new version runs',
  );
  await until('the old version removed', () => versionsOnDisk().length === 1);
  assert.deepEqual(versionsOnDisk(), [to]);
  assert.ok(!fs.existsSync(path.join(root, 'previous')));
  assert.equal(startedVersion(), to);
});
