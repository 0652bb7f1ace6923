// Start-up of the desktop program, from the process start to the first screen that can be used:
//   fresh start     no stored session: the first paint, then the login form ready for a click;
//   stored session  a user signed in at an earlier start: the first paint, then the session's first
//                   screen (the dashboard, or the first-run steps when the earlier start's local
//                   storage did not reach the disk before it was stopped);
//   bare engine     the floor: the shell test program (the same engine and host, launched the same way)
//                   painting its own nearly empty page, started in turn with the fresh starts.
// Each figure is the median and the maximum over the starts, in ms; "since spawn" counts from the
// moment the program was started, "since navigation" from the start of the page's own load.
// The times a screen was shown come from the marks the page leaves at each screen change (a build
// without them prints n/a).
//
//   node bench/startup/startup.mjs [--starts N]
//   VEXLO_APP_BIN (default build/dev/src/shell/vexlo), VEXLO_FAKE_CLAUDE_BIN (the substitute claude,
//   default next to it in tools/fake-claude), VEXLO_SHELL_TEST_BIN (the shell test program).
// Goals: the first paint of the start-up screen no later than that of the login screen before it; the
// login screen's first paint within 10 % of the bare engine's.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { launchApp, makeAppDirs } from '../../tests/support/app_launcher.mjs';
import { signUpToDashboard } from '../../tests/support/app_sign_up.mjs';
import { installSubstituteClaude } from '../../tests/support/claude_home.mjs';
import { repoRoot } from '../../tests/support/playwright.mjs';

const startsArg = process.argv.indexOf('--starts');
const starts = startsArg > 0 ? Number(process.argv[startsArg + 1]) : 5;
const appBin = process.env.VEXLO_APP_BIN ?? path.join(repoRoot, 'build', 'dev', 'src', 'shell', 'vexlo');
const fakeClaude =
  process.env.VEXLO_FAKE_CLAUDE_BIN ?? path.join(path.dirname(appBin), '..', '..', 'tools', 'fake-claude', 'fake-claude');
const shellTestBin =
  process.env.VEXLO_SHELL_TEST_BIN ?? path.join(path.dirname(appBin), '..', '..', 'tests', 'shell', 'vexlo-shell-test');
const appEnv = { LANG: 'en_US.UTF-8', LANGUAGE: 'en' };

// The page's own timings, read once the wanted screen shows: paint entries and screen marks are
// buffered, so they are there however late DevTools attached.
async function pageTimings(page) {
  return page.evaluate(() => {
    const at = (entries, name) => entries.find((e) => e.name === name)?.startTime ?? null;
    const paints = performance.getEntriesByType('paint');
    const marks = performance.getEntriesByType('mark');
    return {
      timeOrigin: performance.timeOrigin,
      firstPaint: at(paints, 'first-paint'),
      firstContentfulPaint: at(paints, 'first-contentful-paint'),
      loginShown: at(marks, 'screen:login-section'),
      sessionShown: at(marks, 'screen:dashboard-section') ?? at(marks, 'screen:onboarding-section'),
    };
  });
}

// One start of the program in `dirs`, until the login screen or the session's first screen shows;
// `prepare(page)` runs before the stop.
async function oneStart(dirs, screen, prepare = async () => {}) {
  const spawnedAt = Date.now();
  const app = await launchApp({ executable: appBin, dirs, env: appEnv });
  try {
    const shown = screen === 'login' ? '#login-section.show' : '#dashboard-section.show, #onboarding-section.show';
    await app.page.locator(shown).first().waitFor({ timeout: 60000 });
    const t = await pageTimings(app.page);
    await prepare(app.page);
    const sinceSpawn = (ms) => (ms === null ? null : t.timeOrigin + ms - spawnedAt);
    return {
      navigation: t.timeOrigin - spawnedAt,
      paintSinceNavigation: t.firstContentfulPaint,
      paintSinceSpawn: sinceSpawn(t.firstContentfulPaint),
      firstPaintSinceNavigation: t.firstPaint,
      readySinceSpawn: sinceSpawn(screen === 'login' ? t.loginShown : t.sessionShown),
    };
  } finally {
    await app.stop();
  }
}

// One start of the bare engine: the shell test program until its page is ready.
async function bareStart() {
  const spawnedAt = Date.now();
  const app = await launchApp({ executable: shellTestBin, env: appEnv });
  try {
    await app.page.locator('#status', { hasText: 'ready' }).waitFor({ timeout: 60000 });
    const t = await pageTimings(app.page);
    return {
      navigation: t.timeOrigin - spawnedAt,
      paintSinceNavigation: t.firstContentfulPaint,
      paintSinceSpawn: t.firstContentfulPaint === null ? null : t.timeOrigin + t.firstContentfulPaint - spawnedAt,
      firstPaintSinceNavigation: t.firstPaint,
      readySinceSpawn: null,
    };
  } finally {
    await app.stop();
  }
}

const median = (runs, key) => {
  const values = runs.map((r) => r[key]).filter((v) => v !== null && v !== undefined).sort((a, b) => a - b);
  return values.length ? values[Math.floor(values.length / 2)] : null;
};

function summary(runs, key) {
  const values = runs.map((r) => r[key]).filter((v) => v !== null && v !== undefined);
  if (values.length === 0) return '       n/a';
  values.sort((a, b) => a - b);
  const median = values[Math.floor(values.length / 2)];
  return `${median.toFixed(0).padStart(5)} / ${values.at(-1).toFixed(0).padStart(5)}`;
}

function report(name, runs, readyName) {
  console.log(`${name} (${runs.length} starts; median / max ms)`);
  console.log(`  page load begins, since spawn            ${summary(runs, 'navigation')}`);
  console.log(`  first paint, since navigation            ${summary(runs, 'firstPaintSinceNavigation')}`);
  console.log(`  first contentful paint, since navigation ${summary(runs, 'paintSinceNavigation')}`);
  console.log(`  first contentful paint, since spawn      ${summary(runs, 'paintSinceSpawn')}`);
  console.log(`  ${readyName.padEnd(41)}${summary(runs, 'readySinceSpawn')}`);
}

const dirs = makeAppDirs('vexlo-startup-');
try {
  installSubstituteClaude(dirs.home, fakeClaude);
  console.log(`load average at start: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  const fresh = [];
  const bare = [];
  const withFloor = fs.existsSync(shellTestBin);
  for (let i = 0; i < starts; i++) {
    const run = makeAppDirs('vexlo-startup-');
    try {
      installSubstituteClaude(run.home, fakeClaude);
      fresh.push(await oneStart(run, 'login'));
    } finally {
      run.remove();
    }
    if (withFloor) bare.push(await bareStart());
  }
  report('fresh start', fresh, 'login form shown, since spawn');
  if (withFloor) {
    report('bare engine (floor)', bare, 'n/a');
    const product = median(fresh, 'paintSinceSpawn');
    const floor = median(bare, 'paintSinceSpawn');
    if (product !== null && floor !== null) {
      const over = ((product / floor - 1) * 100).toFixed(0);
      console.log(`login screen first paint ${product.toFixed(0)} ms vs bare engine ${floor.toFixed(0)} ms since spawn: ${over} % over (goal <= 10 %)`);
    }
  } else {
    console.log(`bare engine (floor) skipped: no vexlo-shell-test at ${shellTestBin}`);
  }

  // One sign-up leaves a stored session (and a finished first run) in `dirs` for the starts after it.
  await oneStart(dirs, 'login', (page) =>
    signUpToDashboard(page, { email: `startup.${Date.now()}@example.com`, password: 'start1ngpass' }),
  );
  const stored = [];
  for (let i = 0; i < starts; i++) stored.push(await oneStart(dirs, 'session'));
  report('stored session', stored, 'session screen shown, since spawn');
  console.log(`load average at end: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
} finally {
  dirs.remove();
}
