#!/usr/bin/env node
// Long conversations, in Chromium: 50 long answers restored into a tab that is not shown, then
//   open:    the tab shown as activating it does, until the first paint of its end (wall time; on a
//            busy machine mostly waiting for the processor), the main thread's CPU time meanwhile and
//            its longest task (from a trace);
//   scroll:  the conversation scrolled from top to end, one step a frame; every main-thread task of
//            the scroll from a trace (a frame's work runs in one).
// The floor, in the same run: opening a tab with a single short answer.
//
//   node bench/render/conversation_bench.mjs [--answers=50] [--bytes=20000] [--step=120]
import { createRequire } from "node:module";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { loadavg, tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const uiDir = path.resolve(here, "../../ui");
const uiRequire = createRequire(path.join(uiDir, "package.json"));
const esbuild = uiRequire("esbuild");
const { chromium } = uiRequire("playwright-core");

const arg = (name, fallback) => Number(process.argv.find((a) => a.startsWith(`--${name}=`))?.split("=")[1] ?? fallback);
const answers = arg("answers", 50);
const bytes = arg("bytes", 20000);
const step = arg("step", 120);

/** The renderer main thread's top-level tasks (CPU ms) in a trace. */
function tasks(trace) {
  const events = trace.traceEvents ?? trace;
  const main = events.find((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain");
  if (!main) return [];
  return events
    .filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === "X" && e.name === "ThreadControllerImpl::RunTask" && typeof e.tdur === "number")
    .map((e) => e.tdur / 1000);
}

const out = await mkdtemp(path.join(tmpdir(), "vexlo-conversation-bench-"));
let browser;
try {
  await esbuild.build({
    entryPoints: { bench: path.join(here, "conversation_page.ts") },
    bundle: true,
    outdir: out,
    format: "iife",
    target: "chrome102",
    nodePaths: [path.join(uiDir, "node_modules")],
    logLevel: "warning",
  });
  await writeFile(
    path.join(out, "index.html"),
    '<!DOCTYPE html><html><head><meta charset="utf-8"><link rel="stylesheet" href="bench.css"></head>' +
      '<body><div id="tab-content" class="tab-content" style="height:700px"></div><script src="bench.js"></script></body></html>',
  );
  browser = await chromium.launch({ executablePath: process.env.VEXLO_CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox"] });
  const page = await browser.newPage({ viewport: { width: 1100, height: 800 } });
  await page.goto(pathToFileURL(path.join(out, "index.html")).href);
  const traced = async (fn) => {
    await browser.startTracing(page, { categories: ["toplevel"] });
    const value = await fn();
    const t = tasks(JSON.parse((await browser.stopTracing()).toString("utf8")));
    return { value, longestMs: Math.max(0, ...t), over16: t.filter((x) => x > 16).length, totalMs: t.reduce((a, b) => a + b, 0) };
  };
  const fmt = (ms) => ms.toFixed(1).padStart(7);
  console.log(`${answers} answers of ~${bytes} bytes; Chromium ${browser.version()}; load average ${loadavg()[0].toFixed(1)}`);
  const restoreMs = await page.evaluate(([n, b]) => window.restoreTab("long", n, b), [answers, bytes]);
  await page.evaluate(() => window.restoreTab("short", 1, 300));
  console.log(`  restored while hidden in ${restoreMs.toFixed(0)} ms (background frames)`);
  for (const [id, name] of [["short", "floor: one short answer"], ["long", "50 long answers"]]) {
    const open = await traced(() => page.evaluate((tab) => window.openTab(tab), id));
    console.log(
      `  open ${name.padEnd(24)} first paint of its end ${fmt(open.value)} ms wall   main-thread CPU ${fmt(open.totalMs)} ms   longest task ${fmt(open.longestMs)} ms`,
    );
  }
  for (const [id, name] of [["long", "50 long answers"]]) {
    const scroll = await traced(() => page.evaluate(([tab, s]) => window.scrollThrough(tab, s), [id, step]));
    console.log(
      `  scroll ${name} top to end, ${step} px a frame: ${scroll.value.frames} frames   longest task ${fmt(scroll.longestMs)} ms   ` +
        `tasks over 16 ms ${scroll.over16}   main-thread total ${fmt(scroll.totalMs)} ms`,
    );
  }
  console.log(`  load average at the end ${loadavg()[0].toFixed(1)}`);
} finally {
  await browser?.close();
  await rm(out, { recursive: true, force: true });
}
