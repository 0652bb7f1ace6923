// Growth over a long session: the product (its embedded local cloud, the substitute claude) takes 500
// desktop prompts spread over 5 projects, one after another, and the process tree's PSS is printed at
// the start, after the first 50 prompts (caches and pools warmed up) and at the end. Goal: the end no
// more than 10 MB above the 50-prompt mark. `--prompts N` runs another number (at least 51).
import os from 'node:os';

import { addProject, eventually, listening, runsOf, startBed, stopBed } from '../../tests/mobile/e2e/remote_fixture.mjs';
import { memoryMb, treePids } from './process_tree.mjs';

const promptsArg = process.argv.indexOf('--prompts');
const kPrompts = promptsArg > 0 ? Number(process.argv[promptsArg + 1]) : 500;
const kProjects = 5;
const kWarmUp = 50;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const load = () => os.loadavg().map((l) => l.toFixed(2)).join(' ');

// The tree's memory once the engine has had a moment to free what the last run left behind.
async function pssNow(page, groupId) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  await sleep(3000);
  return memoryMb(treePids(groupId)).pss;
}

async function prompt(bed, project, text) {
  const page = bed.app.page;
  await page.locator(`.tab[data-id="${project.id}"]`).click();
  await page.fill('#prompt-input', text);
  await page.press('#prompt-input', 'Enter');
  await eventually(() => runsOf(bed, text), (r) => r.length === 1, 30000, `run of ${text}`);
  await page.locator('#send-btn:not(.stop-mode)').waitFor({ timeout: 30000 });
}

export async function growthStage({ appBin, fakeClaude, env }) {
  process.env.VEXLO_APP_BIN = appBin;
  process.env.VEXLO_FAKE_CLAUDE_BIN = fakeClaude;
  const bed = await startBed({ env });
  try {
    const projects = [];
    for (let i = 0; i < kProjects; i++) projects.push(await addProject(bed, `Growth ${i + 1}`));
    for (const project of projects) await listening(bed, project);
    const groupId = bed.app.proc.pid;
    const marks = [['start', await pssNow(bed.app.page, groupId), load()]];
    const started = Date.now();
    for (let i = 0; i < kPrompts; i++) {
      await prompt(bed, projects[i % kProjects], `growth prompt ${i}`);
      if (i + 1 === kWarmUp) marks.push([`after ${kWarmUp}`, await pssNow(bed.app.page, groupId), load()]);
    }
    marks.push([`after ${kPrompts}`, await pssNow(bed.app.page, groupId), load()]);
    const seconds = (Date.now() - started) / 1000;
    console.log(`growth         ${kPrompts} desktop prompts over ${kProjects} projects in ${seconds.toFixed(0)} s (DevTools attached)`);
    for (const [name, pss, loadAvg] of marks) {
      console.log(`  ${name.padEnd(12)} tree pss ${pss.toFixed(0).padStart(4)} MB   (load ${loadAvg})`);
    }
    const growth = marks[2][1] - marks[1][1];
    console.log(`  growth after the first ${kWarmUp}: ${growth.toFixed(1)} MB (goal <= 10 MB: ${growth <= 10 ? 'met' : 'not met'})`);
  } finally {
    await stopBed(bed);
  }
}
