// Idle cost of the desktop program: CPU (share of one core) and memory (sum of RSS and PSS) of the
// whole process tree (the program and its web engine helpers), at the login screen, on the dashboard
// and with the window hidden. Headless on Qt's offscreen platform with the embedded local cloud.
//
//   node bench/idle/idle.mjs [--seconds N]
//   VEXLO_APP_BIN (default build/dev/src/shell/vexlo), VEXLO_FAKE_CLAUDE_BIN (the substitute claude,
//   default next to it in tools/fake-claude), VEXLO_SHELL_TEST_BIN for the hidden stage (the shell
//   around its test page: the product has no way to close its window without a window manager).
// Goals: visible idle <= 1 % of a core, hidden <= 0.1 %, tree memory <= 200 MB.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { attachToApp, launchApp, makeAppDirs } from '../../tests/support/app_launcher.mjs';
import { installSubstituteClaude } from '../../tests/support/claude_home.mjs';
import { repoRoot } from '../../tests/support/playwright.mjs';

const secondsArg = process.argv.indexOf('--seconds');
const seconds = secondsArg > 0 ? Number(process.argv[secondsArg + 1]) : 30;
const appBin = process.env.VEXLO_APP_BIN ?? path.join(repoRoot, 'build', 'dev', 'src', 'shell', 'vexlo');
const fakeClaude =
  process.env.VEXLO_FAKE_CLAUDE_BIN ?? path.join(path.dirname(appBin), '..', '..', 'tools', 'fake-claude', 'fake-claude');
const shellTestBin =
  process.env.VEXLO_SHELL_TEST_BIN ?? path.join(path.dirname(appBin), '..', '..', 'tests', 'shell', 'vexlo-shell-test');
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Every process whose group is the program's (the launcher starts it as a group leader).
function treePids(groupId) {
  return fs
    .readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
        return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2]) === groupId;
      } catch {
        return false;
      }
    })
    .map(Number);
}

function cpuTicks(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += Number(fields[11]) + Number(fields[12]); // utime + stime
    } catch {
      // exited
    }
  }
  return total;
}

function memoryMb(pids) {
  let rss = 0;
  let pss = 0;
  for (const pid of pids) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // exited
    }
  }
  return { rss: rss / 1024, pss: pss / 1024 };
}

// Waits until the page runs no animation (the logo cursor blinks a few times after each screen
// change), then lets the tree settle. Returns the time it waited.
async function settle(page) {
  const deadline = Date.now() + 30000;
  while (Date.now() < deadline) {
    const running = await page.evaluate(() => document.getAnimations().filter((a) => a.playState === 'running').length);
    if (running === 0) break;
    await sleep(250);
  }
}

// Measures one stage with DevTools detached (an attached debugger keeps the engine's IPC busy and is
// not part of the product), then attaches again for the next stage. Returns the new attachment.
async function measure(name, app, page) {
  await settle(page);
  await page.context().browser().close().catch(() => {});
  await sleep(3000);
  const groupId = app.proc.pid;
  const pids = treePids(groupId);
  const before = cpuTicks(pids);
  const started = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const elapsed = Number(process.hrtime.bigint() - started) / 1e9;
  const cpu = ((cpuTicks(pids) - before) / ticksPerSecond / elapsed) * 100;
  const memory = memoryMb(treePids(groupId));
  console.log(
    `${name.padEnd(14)} cpu ${cpu.toFixed(2).padStart(6)} % of a core   ` +
      `tree rss ${memory.rss.toFixed(0).padStart(4)} MB   pss ${memory.pss.toFixed(0).padStart(4)} MB   ` +
      `(${pids.length} processes, ${seconds} s)`,
  );
  return attachToApp(app.devtoolsPort);
}

async function productStages() {
  const dirs = makeAppDirs('vexlo-idle-');
  installSubstituteClaude(dirs.home, fakeClaude);
  const app = await launchApp({ executable: appBin, dirs, env: { LANG: 'en_US.UTF-8', LANGUAGE: 'en' } });
  let attachment;
  try {
    await app.page.locator('#login-section.show').waitFor({ timeout: 30000 });
    attachment = await measure('login screen', app, app.page);
    const { page } = attachment;

    const password = 'idle1ngpass';
    await page.click('#login-toggle-link');
    await page.fill('#login-email', `idle.${Date.now()}@example.com`);
    await page.fill('#login-password', password);
    await page.fill('#login-confirm-password', password);
    await page.press('#login-confirm-password', 'Enter');
    await page.locator('#dashboard-section.show, #onboarding-section.show').first().waitFor({ timeout: 60000 });
    // A new desktop gets the first-run steps first (one step off macOS, finished with Done).
    if ((await page.locator('#onboarding-section.show').count()) > 0) {
      await page.locator('#onboarding-next-btn', { hasText: 'Done' }).click();
    }
    await page.locator('#dashboard-section.show').waitFor({ timeout: 30000 });
    await (await measure('dashboard', app, page)).close();
  } finally {
    await attachment?.close();
    await app.stop();
    dirs.remove();
  }
}

async function hiddenStage() {
  if (!fs.existsSync(shellTestBin)) {
    console.log('hidden         (skipped: no vexlo-shell-test at ' + shellTestBin + ')');
    return;
  }
  const app = await launchApp({ executable: shellTestBin });
  try {
    await app.page.locator('#status', { hasText: 'ready' }).waitFor({ timeout: 30000 });
    await app.page.evaluate(() => window.vexloTest.invoke('test_close_window'));
    await (await measure('hidden', app, app.page)).close();
  } finally {
    await app.stop();
  }
}

await productStages();
await hiddenStage();
