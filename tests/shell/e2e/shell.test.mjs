// End to end: the real shell (window, scheme handler, CSP, bridge, single-
// instance guard) around the test page in tests/shell/page, driven headless
// over DevTools. VEXLO_SHELL_TEST_BIN is the vexlo-shell-test program.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  appEnvironment,
  attachToApp,
  killApp,
  killDetached,
  launchApp,
  makeAppDirs,
  spawnApp,
} from '../../support/app_launcher.mjs';
import { eventually } from '../../support/eventually.mjs';

const executable = process.env.VEXLO_SHELL_TEST_BIN;
if (!executable) throw new Error('VEXLO_SHELL_TEST_BIN must name the vexlo-shell-test program');

async function within(ms, promise, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), ms);
  });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

describe('the shell around the test page', () => {
  let app;
  // Calls through the page's bridge wrapper: {ok: value} or {error: text}.
  // An argument given as CHANNEL becomes an event-channel callback in the page.
  const CHANNEL = '<event channel>';
  const invoke = (name, args = {}) =>
    app.page.evaluate(
      async ([n, a, marker]) => {
        for (const key of Object.keys(a)) {
          if (a[key] === marker) a[key] = () => {};
        }
        try {
          return { ok: await window.vexloTest.invoke(n, a) };
        } catch (error) {
          return { error: String(error) };
        }
      },
      [name, args, CHANNEL],
    );

  before(async () => {
    app = await launchApp({ executable });
    await app.page.locator('#status', { hasText: 'ready' }).waitFor({ timeout: 30000 });
  });
  after(async () => {
    await app?.stop();
  });

  test('the window and the app configuration', async () => {
    assert.deepEqual(await invoke('test_window_state'), {
      ok: { visible: true, hidden: false, title: 'vexlo Desktop', width: 1100, height: 700 },
    });
    const config = await invoke('app_config');
    assert.equal(config.ok.version, process.env.VEXLO_BUILD_VERSION);
    assert.equal(config.ok.platform, 'linux');
    assert.equal(config.ok.cloud.mode, 'emulator');
    assert.deepEqual(await invoke('updater_check'), { ok: null });
    // Without a build update server nothing is offered, and an install names an update it was handed.
    assert.deepEqual(await invoke('updater_install', { rid: 1, bytesRid: 2 }), {
      error: 'No update with this handle: check for updates again',
    });
  });

  test('the embedded local cloud is announced and reachable under the policy', async () => {
    const { cloud } = (await invoke('app_config')).ok;
    assert.equal(cloud.host, '127.0.0.1');
    assert.equal(cloud.projectId, 'vexlo-local');
    assert.equal(cloud.apiKey, 'local-api-key');
    assert.ok(Number.isInteger(cloud.port) && cloud.port > 0, JSON.stringify(cloud));
    // Its port is in connect-src; any other loopback port is not.
    const blocked = await app.page.evaluate(async (port) => {
      const outcome = async (p) => {
        try {
          await fetch(`http://127.0.0.1:${p}/`, { mode: 'no-cors' });
          return 'answered';
        } catch {
          // The violation event is queued after the rejection: wait for it.
          const reported = () => window.cspViolations.some((v) => v.blocked.includes(`127.0.0.1:${p}`));
          for (const end = Date.now() + 5000; !reported() && Date.now() < end; ) {
            await new Promise((resolve) => setTimeout(resolve, 10));
          }
          return reported() ? 'csp' : 'failed';
        }
      };
      return { own: await outcome(port), other: await outcome(port === 65535 ? 65534 : port + 1) };
    }, cloud.port);
    assert.equal(blocked.own, 'answered');
    assert.equal(blocked.other, 'csp');
  });

  test('event-channel messages arrive in order, all before the result', async () => {
    const seen = await app.page.evaluate(async () => {
      const events = [];
      const result = await window.vexloTest.invoke('test_events', {
        count: 300,
        onEvent: (message) => events.push(message.seq),
      });
      return { result, eventsAtResult: events.slice() };
    });
    assert.equal(seen.result, 'sent 300');
    assert.deepEqual(
      seen.eventsAtResult,
      Array.from({ length: 300 }, (_, i) => i),
    );
  });

  test('bad arguments and unknown names are rejected with a text', async () => {
    const missing = await invoke('run_claude', { prompt: 'hi', projectId: 'p1', onEvent: CHANNEL });
    assert.match(missing.error, /workDir/);
    assert.match(missing.error, /run_claude/);
    const wrongType = await invoke('test_events', { count: 'three', onEvent: CHANNEL });
    assert.match(wrongType.error, /'count'.*test_events/);
    assert.deepEqual(await invoke('find_claude_path'), { error: 'Unknown command: find_claude_path' });
    const notOpenable = await invoke('shell_open', { path: 'javascript:alert(1)' });
    assert.match(notOpenable.error, /only http, https and file paths/);
  });

  test('the content security policy blocks inline script and eval', async () => {
    // DevTools' own evaluations bypass the policy, so the page probes eval itself.
    const state = await app.page.evaluate(() => {
      const meta = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
      return {
        inlineRan: window.inlineScriptRan === true,
        violations: window.cspViolations,
        evalOutcome: window.evalOutcome,
        policy: meta?.content ?? '',
        firstInHead: document.head.firstElementChild === meta,
      };
    });
    assert.equal(state.inlineRan, false);
    assert.ok(
      state.violations.some((v) => v.directive.startsWith('script-src') && v.blocked === 'inline'),
      JSON.stringify(state.violations),
    );
    assert.equal(state.evalOutcome, 'EvalError');
    assert.match(state.policy, /script-src 'self';/);
    assert.ok(state.firstInHead);
  });

  test('navigation away from the app origin is refused', async () => {
    const from = app.output().length;
    await app.page.evaluate(() => {
      window.location.href = 'https://example.com/';
    });
    await eventually(
      () => app.output().slice(from),
      (output) => output.includes('[Shell] Blocked navigation to https://example.com/'),
      10000,
      'the shell refusing the navigation',
    );
    assert.ok(app.page.url().startsWith('app://ui/'), app.page.url());
    assert.equal(await app.page.locator('#status').textContent(), 'ready');
  });

  test('files dropped on the window reach the page as local paths', async () => {
    const before = await app.page.evaluate(() => window.hostEvents.length);
    assert.deepEqual(await invoke('test_drop_files', { paths: ['/tmp/one file.txt', '/tmp/two.png'] }), { ok: null });
    // Window-state events may come in between; wait for the drop itself.
    await app.page.waitForFunction(
      (from) => window.hostEvents.slice(from).some((e) => e.name === 'file-drop'),
      before,
    );
    const drops = await app.page.evaluate((from) => window.hostEvents.slice(from).filter((e) => e.name === 'file-drop'), before);
    assert.deepEqual(
      drops.map((e) => e.payload),
      [{ paths: ['/tmp/one file.txt', '/tmp/two.png'] }],
    );
  });

  test('a notification without any notification service is refused with a reason', async () => {
    const shown = await invoke('notification_show', { title: 'vexlo', body: 'Task completed: web' });
    assert.match(shown.error, /no notification service/);
  });

  test('closing hides the window; a second launch shows it again and exits', async () => {
    const visible = await invoke('window_state');
    assert.equal(visible.ok.hidden, false);
    assert.equal(visible.ok.visible, true);
    assert.deepEqual(await invoke('test_close_window'), { ok: null });
    const hidden = await invoke('test_window_state');
    assert.equal(hidden.ok.visible, false);
    assert.equal(hidden.ok.hidden, true);
    assert.deepEqual((await invoke('window_state')).ok, { hidden: true, visible: false, focused: false });
    // The page hears of it too.
    await app.page.waitForFunction(() => {
      const states = window.hostEvents.filter((e) => e.name === 'window-state');
      const last = states.at(-1)?.payload;
      return last?.hidden === true && last.visible === false;
    });

    const second = spawnApp(executable, [], appEnvironment(app.dirs));
    const exit = await within(30000, second.exited, 'second launch');
    assert.deepEqual(exit, { code: 0, signal: null }, second.output());
    assert.match(second.output(), /Already running/);

    const shown = await invoke('test_window_state');
    assert.equal(shown.ok.visible, true);
    assert.equal(shown.ok.hidden, false);
    assert.equal((await invoke('window_state')).ok.hidden, false);
  });

  // Last: it ends this instance.
  test('Quit exits with code 0 while a command is still running', async () => {
    // Quit once the command has started on its worker thread. The page goes
    // away with the process, maybe before evaluate answers.
    await app.page
      .evaluate(() => {
        window.vexloTest.invoke('test_busy', { ms: 600000, onEvent: () => window.vexloTest.invoke('test_quit') });
      })
      .catch(() => {});
    const exit = await within(20000, app.proc.exited, 'quit');
    assert.deepEqual(exit, { code: 0, signal: null }, app.output());
  });
});

describe('process restart', () => {
  test('the restart facility ends this process with 0 and starts a successor with the same arguments', async () => {
    const first = await launchApp({ executable });
    let successorPid;
    let successor;
    try {
      await first.page.locator('#status', { hasText: 'ready' }).waitFor({ timeout: 30000 });
      const firstPid = await first.page.evaluate(() => window.vexloTest.invoke('test_pid'));
      // The page goes away with the process, maybe before evaluate answers.
      await first.page
        .evaluate(() => {
          window.vexloTest.invoke('process_restart');
        })
        .catch(() => {});
      const exit = await within(30000, first.proc.exited, 'the first instance to exit');
      assert.deepEqual(exit, { code: 0, signal: null }, first.output());
      assert.doesNotMatch(first.output(), /Failed to restart/);

      // The successor runs in its own session, so it is found through the
      // DevTools port it was given with the first instance's arguments.
      successor = await attachToApp(first.devtoolsPort, { timeoutMs: 60000 });
      await successor.page.locator('#status', { hasText: 'ready' }).waitFor({ timeout: 30000 });
      successorPid = await successor.page.evaluate(() => window.vexloTest.invoke('test_pid'));
      assert.ok(Number.isInteger(successorPid) && successorPid !== firstPid, `${firstPid} -> ${successorPid}`);
      // It serves the page and the bridge, and holds the single-instance
      // lock: a further launch hands over to it and exits.
      assert.equal((await successor.page.evaluate(() => window.vexloTest.invoke('app_config'))).version, '1.0.107');
      const third = spawnApp(executable, [], appEnvironment(first.dirs));
      const thirdExit = await within(30000, third.exited, 'third launch');
      assert.equal(thirdExit.code, 0, third.output());
      assert.match(third.output(), /Already running/);
    } finally {
      await successor?.close();
      if (successorPid) await killDetached(successorPid);
      await first.stop();
    }
  });
});

describe('single instance', () => {
  test('simultaneous launches leave one; a killed instance is replaced', async () => {
    const dirs = makeAppDirs();
    const env = appEnvironment(dirs);
    const launches = Array.from({ length: 3 }, () => spawnApp(executable, [], env));
    let further;
    let next;
    try {
      const exits = launches.map((child, index) => child.exited.then((result) => ({ index, ...result })));
      const firstTwo = [];
      for (let i = 0; i < 2; ++i) {
        const done = await within(60000, Promise.race(exits.filter((_, j) => !firstTwo.includes(j))), 'launches');
        firstTwo.push(done.index);
        assert.equal(done.code, 0, launches[done.index].output());
        assert.match(launches[done.index].output(), /Already running/);
      }
      const survivor = launches.find((_, index) => !firstTwo.includes(index));
      // It is still the instance: a further launch hands over to it and exits.
      further = spawnApp(executable, [], env);
      const furtherExit = await within(30000, further.exited, 'a further launch');
      assert.equal(furtherExit.code, 0, further.output());
      assert.match(further.output(), /Already running/);
      assert.equal(survivor.exitCode, null, `the first instance must keep running\n${survivor.output()}`);

      // A crash leaves the lock and the socket behind; the next launch runs.
      await killApp(survivor, 0);
      next = await launchApp({ executable, dirs });
      assert.ok(next.page.url().startsWith('app://ui/'));
    } finally {
      await next?.stop();
      for (const child of [...launches, further].filter(Boolean)) await killApp(child, 0);
      dirs.remove();
    }
  });
});
