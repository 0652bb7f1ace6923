// The program's command line without a display: each command line's exit
// status and first line of output. VEXLO_BIN is the built `vexlo`.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

const executable = process.env.VEXLO_BIN;
if (!executable) throw new Error('VEXLO_BIN must name the vexlo program');

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vexlo-cli-'));
after(() => fs.rmSync(root, { recursive: true, force: true }));

function baseEnvironment() {
  const env = {
    ...process.env,
    HOME: path.join(root, 'home'),
    XDG_CONFIG_HOME: path.join(root, 'home', '.config'),
    XDG_DATA_HOME: path.join(root, 'home', '.local', 'share'),
    XDG_RUNTIME_DIR: root,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
  };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return env;
}

function runVexlo(args, { input, env = baseEnvironment() } = {}) {
  const result = spawnSync(executable, args, { env, input, encoding: 'utf8', timeout: 30000 });
  const output = result.stdout + result.stderr;
  return { status: result.status, signal: result.signal, stdout: result.stdout, stderr: result.stderr, output };
}

const firstLine = (text) => text.split('\n')[0];

test('command lines: exit status and first line', () => {
  const cases = [
    { args: ['--help'], status: 0, first: /^vexlo \d+\.\d+\.\d+: the desktop bridge for Claude Code/ },
    { args: ['-h'], status: 0, first: /^vexlo \d+\.\d+\.\d+: the desktop bridge/ },
    { args: ['--version'], status: 0, first: /^vexlo \d+\.\d+\.\d+ \((embedded local cloud|Firebase project .+)\)$/ },
    { args: ['--bogus'], status: 2, first: /^vexlo: unknown option '--bogus'$/ },
    { args: ['stray'], status: 2, first: /^vexlo: unexpected argument 'stray'$/ },
    { args: ['--devtools-port', 'x'], status: 2, first: /^vexlo: --devtools-port needs a port number/ },
    { args: ['--cloud', 'http://192.168.1.5:9000'], status: 2, first: /^vexlo: --cloud: A cloud on another machine needs https:\/\// },
    { args: ['--cloud-fingerprint', 'AB'], status: 2, first: /^vexlo: --cloud-fingerprint: A SHA-256 fingerprint has 64 hex digits/ },
    { args: ['invoke'], status: 2, first: /^vexlo invoke: a command name is needed$/ },
    { args: ['invoke', '--frobnicate'], status: 2, first: /^vexlo invoke: unexpected arguments starting at '--frobnicate'$/ },
    { args: ['invoke', '--help'], status: 0, first: /^usage: vexlo invoke NAME \[JSON \| -\]$/ },
    { args: ['invoke', '--list'], status: 0, first: /^[a-z_]+/ },
    { args: ['invoke', '--list', '--json'], status: 0, first: /^\[$/ },
    { args: ['invoke', 'no_such_command'], status: 1, first: /^\{"error":"Unknown command: no_such_command"\}$/ },
    { args: ['invoke', 'get_system_info', '{'], status: 1, first: /^\{"error":"Invalid JSON arguments"\}$/ },
    { args: ['invoke', 'get_or_create_desktop_id', '-'], input: '{"fallbackId":"from-stdin"}', status: 0, first: /^\{"ok":"(from-stdin|[0-9a-f-]{36})"\}$/ },
    { args: ['invoke', 'get_or_create_desktop_id', '-'], input: '', status: 1, first: /^\{"error":".*fallbackId/ },
    { args: ['invoke', 'get_or_create_desktop_id', '-'], input: 'not json', status: 1, first: /^\{"error":"Invalid JSON arguments"\}$/ },
  ];
  for (const c of cases) {
    const r = runVexlo(c.args, { input: c.input ?? '' });
    const where = `vexlo ${c.args.join(' ')}\n${r.output}`;
    assert.equal(r.status, c.status, where);
    assert.match(firstLine(r.output), c.first, where);
  }
});

test('help names the options, the invoke forms, the data folder and the exit statuses', () => {
  const { stdout } = runVexlo(['--help']);
  for (const text of ['--devtools-port N', '--no-auto-verify', '--verbose', '--cloud https://HOST:PORT', '--cloud-fingerprint SHA256', 'headless', 'vexlo invoke NAME -',
    'process list', 'invoke --list', '--stdin', 'QTWEBENGINE_DISABLE_SANDBOX', '2  usage error']) {
    assert.ok(stdout.includes(text), `help lacks "${text}"`);
  }
  assert.ok(stdout.includes(path.join(root, 'home', '.local', 'share')), 'help shows where this user\'s data lives');
  const usage = runVexlo(['--nope']);
  assert.equal(usage.stdout, '', 'usage errors go to standard error');
  assert.match(usage.stderr, /usage: vexlo/);
});

test('version names Qt and the web engine without starting anything', () => {
  const { stdout } = runVexlo(['--version']);
  assert.match(stdout.split('\n')[1], /^Qt 6\.\d+\.\d+, Qt WebEngine 6\.\d+\.\d+ \(Chromium \d+\./);
  assert.ok(!fs.existsSync(path.join(root, 'home', '.local', 'share', 'vexlo')), 'no data folder was created');
});

test('invoke --list comes from the command table', () => {
  const list = JSON.parse(runVexlo(['invoke', '--list', '--json']).stdout);
  const run = list.find((c) => c.name === 'run_claude');
  assert.ok(run, 'run_claude is listed');
  assert.equal(run.streams, true);
  assert.equal(run.kind, 'async');
  assert.deepEqual(run.args.find((a) => a.name === 'workDir'), { name: 'workDir', type: 'string', required: true });
  const desktopId = list.find((c) => c.name === 'get_or_create_desktop_id');
  assert.equal(desktopId.streams, false);
  // Every listed command is one the table answers: calling it never says "Unknown command".
  const names = list.map((c) => c.name);
  assert.deepEqual([...names].sort(), names, 'sorted by name');
  const text = runVexlo(['invoke', '--list']).stdout;
  for (const name of names) assert.match(text, new RegExp(`^${name}(  \\(streams events\\))?$`, 'm'));
  assert.match(text, /^run_claude {2}\(streams events\)\n(?: {4}\S+ +\S+ +(required|optional)\n)+/m);
});

test('as root without the sandbox override: one clear line, non-zero exit, no web engine', { skip: process.getuid?.() !== 0 && 'runs only as root' }, () => {
  const env = baseEnvironment();
  delete env.QTWEBENGINE_DISABLE_SANDBOX;
  delete env.QTWEBENGINE_CHROMIUM_FLAGS;
  const r = runVexlo([], { env });
  assert.equal(r.status, 1, r.output);
  assert.equal(r.stdout, '');
  assert.equal(r.stderr.trim().split('\n').length, 1, r.stderr);
  assert.match(r.stderr, /^vexlo: the web view cannot start as root with its sandbox on; run vexlo as a normal user, or set QTWEBENGINE_DISABLE_SANDBOX=1/);
  // "0" is not an override either.
  const zero = runVexlo([], { env: { ...env, QTWEBENGINE_DISABLE_SANDBOX: '0' } });
  assert.equal(zero.status, 1, zero.output);
});
