// Idle cost of the dashboard with projects on it, as every real user has it: the program signed in
// on its embedded cloud with 0, then 1, then 10 projects of its own (each with a tab, a conversation,
// its listeners), measured at rest: once the page runs no animation and a focused prompt field has
// stopped its caret.
import { loadavg } from 'node:os';

import { addProject, startBed, stopBed } from '../../tests/mobile/e2e/remote_fixture.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A focused text field blinks its caret (a display frame each time) until it rests; the stage waits
// for that, as a person leaving the window would. Nothing focused, or a resting field, is at rest.
async function caretResting(page) {
  const deadline = Date.now() + 90000;
  while (Date.now() < deadline) {
    const resting = await page.evaluate(() => {
      const el = document.activeElement;
      const field = el instanceof HTMLTextAreaElement || (el instanceof HTMLInputElement && el.type !== 'checkbox');
      return !field || el.readOnly;
    });
    if (resting) return true;
    await sleep(1000);
  }
  return false;
}

/** `measure(name, app, page)` is the idle bench's measurement; returns a new attachment. */
export async function projectsStages({ measure, appBin, fakeClaude, counts = [0, 1, 10] }) {
  process.env.VEXLO_APP_BIN ??= appBin;
  process.env.VEXLO_FAKE_CLAUDE_BIN ??= fakeClaude;
  const bed = await startBed({ email: `idle.projects.${Date.now()}@example.com` });
  let page = bed.app.page;
  let attachment;
  let added = 0;
  try {
    for (const count of counts) {
      for (; added < count; added++) await addProject(bed, `Idle ${added + 1}`);
      if (count > 0) await page.locator('#tab-bar .tab').nth(count - 1).waitFor({ timeout: 60000 });
      const rested = await caretResting(page);
      const name = `${count} project${count === 1 ? '' : 's'}`;
      if (!rested) console.log(`${name.padEnd(14)} (the focused field did not rest within 90 s)`);
      // The measurement detaches (closing this attachment) and attaches again.
      attachment = await measure(name, bed.app, page);
      console.log(`${''.padEnd(14)} (load average ${loadavg().map((l) => l.toFixed(1)).join(' ')})`);
      page = attachment.page;
    }
  } finally {
    await attachment?.close();
    await stopBed(bed);
  }
}
