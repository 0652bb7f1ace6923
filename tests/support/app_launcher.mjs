// Starts the real desktop program for an end-to-end test: headless (no
// display, so the program picks Qt's offscreen platform), in throw-away
// HOME/XDG folders, with DevTools on a free 127.0.0.1 port, and attaches
// Playwright through the CDP proxy. stop() always kills the whole process
// group (the engine's helper processes included) and removes the folders.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { startCdpProxy } from './cdp_proxy.mjs';
import { chromium, repoRoot } from './playwright.mjs';

const running = new Set();
process.on('exit', () => {
  for (const child of running) killGroup(child, 'SIGKILL');
});

function killGroup(child, signal) {
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Fresh per-test folders: HOME, the XDG folders inside it, and a private
// runtime folder (which also isolates the single-instance lock).
export function makeAppDirs(prefix = 'vexlo-e2e-') {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const home = path.join(root, 'home');
  const dirs = {
    root,
    home,
    config: path.join(home, '.config'),
    data: path.join(home, '.local', 'share'),
    cache: path.join(home, '.cache'),
    runtime: path.join(root, 'run'),
  };
  for (const dir of [dirs.config, dirs.data, dirs.cache]) fs.mkdirSync(dir, { recursive: true });
  fs.mkdirSync(dirs.runtime, { mode: 0o700 });
  dirs.remove = () => fs.rmSync(root, { recursive: true, force: true });
  return dirs;
}

// The program's environment: the test folders, no sandbox (tests run as
// root), no display unless `display` is given, and no inherited DevTools.
export function appEnvironment(dirs, { display, extra = {} } = {}) {
  const env = {
    ...process.env,
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
  };
  delete env.QTWEBENGINE_REMOTE_DEBUGGING;
  delete env.QT_QPA_PLATFORM;
  delete env.WAYLAND_DISPLAY;
  if (display) env.DISPLAY = display;
  else delete env.DISPLAY;
  return { ...env, ...extra };
}

// Spawns the program in its own process group. The child gets `output()`
// (stdout and stderr so far) and `exited` (a promise of {code, signal}).
export function spawnApp(executable, args, env) {
  const child = spawn(executable, args, { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  child.output = () => output;
  running.add(child);
  child.exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => {
      running.delete(child);
      resolve({ code, signal });
    });
  });
  return child;
}

// SIGTERM to the group, then SIGKILL if it has not gone within `graceMs`.
export async function killApp(child, graceMs = 3000) {
  if (!running.has(child)) return child.exited;
  killGroup(child, 'SIGTERM');
  const timer = setTimeout(() => killGroup(child, 'SIGKILL'), graceMs);
  const result = await child.exited;
  clearTimeout(timer);
  killGroup(child, 'SIGKILL'); // helpers that outlived the main process
  return result;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function isRunning(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Ends a program this test did not spawn, such as a restarted successor,
// which leads its own session: SIGTERM to its process group (the engine's
// helpers included), SIGKILL to what is left after `graceMs`.
export async function killDetached(pid, graceMs = 3000) {
  const signalGroup = (signal) => {
    for (const target of [-pid, pid]) {
      try {
        process.kill(target, signal);
      } catch {
        // gone, or not a group leader
      }
    }
  };
  signalGroup('SIGTERM');
  const deadline = Date.now() + graceMs;
  while (isRunning(pid) && Date.now() < deadline) await sleep(50);
  signalGroup('SIGKILL');
}

// True once the DevTools port lists the app's page. Each request has its own
// time limit: a port that accepts but never answers must not stall the wait.
async function pageListed(port) {
  try {
    const response = await fetch(`http://127.0.0.1:${port}/json/list`, { signal: AbortSignal.timeout(2000) });
    const targets = await response.json();
    return targets.some((t) => t.type === 'page' && t.url.startsWith('app://ui/'));
  } catch {
    return false; // DevTools not listening yet
  }
}

// Connects Playwright to a running program by its DevTools port, once its
// page is listed. `isAlive()` ends the wait early when the program is gone.
// Returns { browser, page, close() }; close() disconnects and leaves the
// program running.
export async function attachToApp(devtoolsPort, { timeoutMs = 60000, isAlive = () => true } = {}) {
  const deadline = Date.now() + timeoutMs;
  while (!(await pageListed(devtoolsPort))) {
    if (!isAlive()) throw new Error('the program exited during start-up');
    if (Date.now() > deadline) throw new Error(`timed out waiting for the page on DevTools port ${devtoolsPort}`);
    await sleep(100);
  }
  const proxy = await startCdpProxy(devtoolsPort);
  let browser;
  const close = async () => {
    await browser?.close().catch(() => {});
    await proxy.close().catch(() => {});
  };
  try {
    browser = await chromium.connectOverCDP(proxy.endpoint, { timeout: Math.max(1000, deadline - Date.now()) });
    let page;
    while (!page && Date.now() < deadline) {
      page = browser
        .contexts()
        .flatMap((c) => c.pages())
        .find((p) => p.url().startsWith('app://ui/'));
      if (!page) await sleep(100);
    }
    if (!page) throw new Error('the page did not appear over DevTools');
    return { browser, page, close };
  } catch (error) {
    await close();
    throw error;
  }
}

export const defaultExecutable = () =>
  process.env.VEXLO_APP_BIN ?? path.join(repoRoot, 'build', 'dev', 'src', 'shell', 'vexlo');

// Launches the program and connects Playwright to its page.
// Options: executable, args, dirs (reused and kept when given), display,
// env (extra variables), timeoutMs.
// Returns { browser, page, proc, dirs, devtoolsPort, output(), stop() }.
export async function launchApp(options = {}) {
  const executable = options.executable ?? defaultExecutable();
  const dirs = options.dirs ?? makeAppDirs();
  const ownDirs = !options.dirs;
  const timeoutMs = options.timeoutMs ?? 60000;
  const devtoolsPort = await freePort();
  const env = appEnvironment(dirs, { display: options.display, extra: options.env });
  const proc = spawnApp(executable, ['--devtools-port', String(devtoolsPort), ...(options.args ?? [])], env);
  let attached;

  const stop = async () => {
    await attached?.close();
    const result = await killApp(proc);
    if (ownDirs) dirs.remove();
    return result;
  };

  try {
    attached = await attachToApp(devtoolsPort, { timeoutMs, isAlive: () => running.has(proc) });
    const { browser, page } = attached;
    return { browser, page, proc, dirs, devtoolsPort, output: proc.output, stop };
  } catch (error) {
    const output = proc.output();
    await stop();
    error.message += `\n--- program output ---\n${output}`;
    throw error;
  }
}
