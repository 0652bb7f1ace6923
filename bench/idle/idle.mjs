// Idle cost of the desktop program: CPU (share of one core) and memory (sum of RSS and PSS) of the
// whole process tree (the program and its web engine helpers), measured with DevTools detached once
// the page's animations have ended:
//   login screen, dashboard  the product, headless on Qt's offscreen platform, embedded local cloud;
//   closed window            the product signed in with its window closed to the tray (on Xvfb: the
//                            close request needs a window system); the session's heartbeat runs on;
//   bare, hidden             the shell around its test page with its window closed: the engine and
//                            host alone, without the page's session.
//
//   projects                 the dashboard with 0, 1 and 10 projects (projects_stage.mjs);
//   growth                   only when asked: 500 prompts over 5 projects and the tree's PSS before
//                            and after (growth.mjs).
//
//   node bench/idle/idle.mjs [--seconds N] [--only product|closed|bare|projects|growth]
//   VEXLO_APP_BIN (default build/dev/src/shell/vexlo), VEXLO_FAKE_CLAUDE_BIN (the substitute claude,
//   default next to it in tools/fake-claude), VEXLO_SHELL_TEST_BIN (the shell test program).
// Goals: visible idle <= 1 % of a core, hidden <= 0.1 %, tree memory <= 200 MB. "ui gap" is the longest
// gap between the UI-thread watchdog's 100 ms ticks since the page loaded, "wait" the longest time the
// UI thread slept outside its event loop (test builds only; see tests/support/ui_watchdog.mjs).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { attachToApp, launchApp, makeAppDirs } from '../../tests/support/app_launcher.mjs';
import { signUpToDashboard } from '../../tests/support/app_sign_up.mjs';
import { installSubstituteClaude } from '../../tests/support/claude_home.mjs';
import { repoRoot } from '../../tests/support/playwright.mjs';
import { longestUiGap } from '../../tests/support/ui_watchdog.mjs';
import { growthStage } from './growth.mjs';
import { cpuTicks, memoryMb, treePids } from './process_tree.mjs';
import { projectsStages } from './projects_stage.mjs';
import { requestClose, startXvfb, windowsOf } from './x_display.mjs';

const secondsArg = process.argv.indexOf('--seconds');
const seconds = secondsArg > 0 ? Number(process.argv[secondsArg + 1]) : 30;
const appBin = process.env.VEXLO_APP_BIN ?? path.join(repoRoot, 'build', 'dev', 'src', 'shell', 'vexlo');
const fakeClaude =
  process.env.VEXLO_FAKE_CLAUDE_BIN ?? path.join(path.dirname(appBin), '..', '..', 'tools', 'fake-claude', 'fake-claude');
const shellTestBin =
  process.env.VEXLO_SHELL_TEST_BIN ?? path.join(path.dirname(appBin), '..', '..', 'tests', 'shell', 'vexlo-shell-test');
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const appEnv = { LANG: 'en_US.UTF-8', LANGUAGE: 'en' };

// Waits until the page runs no animation (the logo cursor blinks a few times after each screen
// change).
async function settle(page) {
  const deadline = Date.now() + 30000;
  while (Date.now() < deadline) {
    const running = await page.evaluate(() => document.getAnimations().filter((a) => a.playState === 'running').length);
    if (running === 0) break;
    await sleep(250);
  }
}

// Measures one stage with DevTools detached (an attached debugger keeps the engine's IPC busy and is
// not part of the product), then attaches again for the next stage. Returns the new attachment, with
// `from` and `to`, the times the measurement began and ended.
async function measure(name, app, page) {
  await settle(page);
  await page.context().browser().close().catch(() => {});
  await sleep(5000); // the engine's own clean-up after the debugger leaves
  const groupId = app.proc.pid;
  const pids = treePids(groupId);
  const from = Date.now();
  const before = cpuTicks(pids);
  const started = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const elapsed = Number(process.hrtime.bigint() - started) / 1e9;
  const cpu = ((cpuTicks(pids) - before) / ticksPerSecond / elapsed) * 100;
  const memory = memoryMb(treePids(groupId));
  const to = Date.now();
  // The test build's UI-thread watchdog: the longest gap between its ticks since the program started.
  const gap = longestUiGap(app.output());
  // The whole tree's CPU time per heartbeat interval: an upper bound for what one beat costs.
  const perBeatMs = (cpu / 100) * 10_000;
  console.log(
    `${name.padEnd(14)} cpu ${cpu.toFixed(2).padStart(6)} % of a core (${perBeatMs.toFixed(0)} ms per 10 s beat)   ` +
      `tree rss ${memory.rss.toFixed(0).padStart(4)} MB   pss ${memory.pss.toFixed(0).padStart(4)} MB   ` +
      `ui gap ${gap.gapMs ?? '<120'} ms, wait ${gap.waitMs ?? '<20'} ms   (${pids.length} processes, ${seconds} s)`,
  );
  return { ...(await attachToApp(app.devtoolsPort)), from, to };
}

// A new account through the login screen, past the first-run steps, to the dashboard.
const signUp = (page) => signUpToDashboard(page, { email: `idle.${Date.now()}@example.com`, password: 'idle1ngpass' });

async function productStages() {
  const dirs = makeAppDirs('vexlo-idle-');
  installSubstituteClaude(dirs.home, fakeClaude);
  const app = await launchApp({ executable: appBin, dirs, env: appEnv });
  let attachment;
  try {
    await app.page.locator('#login-section.show').waitFor({ timeout: 30000 });
    attachment = await measure('login screen', app, app.page);
    await signUp(attachment.page);
    await (await measure('dashboard', app, attachment.page)).close();
  } finally {
    await attachment?.close();
    await app.stop();
    dirs.remove();
  }
}

// The product signed in with its window closed (hidden to the tray, the page still running the
// session's heartbeat and listeners), on an X display: the close request needs a window system.
async function closedWindowStage() {
  let xvfb;
  try {
    xvfb = await startXvfb();
  } catch (error) {
    console.log(`closed window  (skipped: ${error.message})`);
    return;
  }
  const dirs = makeAppDirs('vexlo-idle-');
  installSubstituteClaude(dirs.home, fakeClaude);
  let app;
  try {
    app = await launchApp({ executable: appBin, dirs, display: xvfb.display, env: appEnv });
    await app.page.locator('#login-section.show').waitFor({ timeout: 30000 });
    await signUp(app.page);
    // The page notes its visibility changes: an attached debugger shows the page as visible, so the
    // state during the measurement (debugger detached) is read back afterwards.
    await app.page.evaluate(() => {
      window.__visibility = [];
      document.addEventListener('visibilitychange', () => window.__visibility.push([document.visibilityState, Date.now()]));
    });
    await requestClose(xvfb.display, windowsOf(xvfb.display, app.proc.pid));
    const attachment = await measure('closed window', app, app.page);
    const changes = await attachment.page.evaluate(() => window.__visibility);
    await attachment.close();
    const before = changes.filter(([, at]) => at < attachment.from).pop();
    const during = changes.filter(([, at]) => at >= attachment.from && at <= attachment.to);
    if (before?.[0] !== 'hidden' || during.length > 0) {
      console.log(`               (the page was not hidden throughout: ${JSON.stringify(changes)})`);
    }
  } finally {
    await app?.stop();
    dirs.remove();
    xvfb.stop();
  }
}

async function hiddenStage() {
  if (!fs.existsSync(shellTestBin)) {
    console.log('bare, hidden   (skipped: no vexlo-shell-test at ' + shellTestBin + ')');
    return;
  }
  const app = await launchApp({ executable: shellTestBin });
  try {
    await app.page.locator('#status', { hasText: 'ready' }).waitFor({ timeout: 30000 });
    await app.page.evaluate(() => window.vexloTest.invoke('test_close_window'));
    await (await measure('bare, hidden', app, app.page)).close();
  } finally {
    await app.stop();
  }
}

const onlyArg = process.argv.indexOf('--only');
const only = onlyArg > 0 ? process.argv[onlyArg + 1] : null;
console.log(`load average at start: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
if (!only || only === 'product') await productStages();
if (!only || only === 'closed') await closedWindowStage();
if (!only || only === 'bare') await hiddenStage();
if (!only || only === 'projects') await projectsStages({ measure, appBin, fakeClaude });
if (only === 'growth') await growthStage({ appBin, fakeClaude, env: appEnv });
console.log(`load average at end: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
