#!/usr/bin/env node
// Streaming render benchmark, in Chromium: a 200 KB answer with code blocks streamed in 2,000 chunks
// through the page's renderer (at most one render per block per display frame, settled parts kept)
// and through a re-render of the whole block on every chunk, in the same run. Also prints the floor
// (the answer rendered once) and checks that the streamed result equals it.
//
// burst:           chunks arrive as the bridge delivers them, each in its own task, as fast as they
//                  come; display frames run in between. Figures from a trace of the renderer's main
//                  thread: CPU time of all its tasks (total) and of the longest one.
// one per frame:   the worst case for the page's renderer, every chunk gets its own frame; wall time
//                  of each frame's work including the layout it forces.
//
// --breakdown:     also splits the burst's main-thread time by kind of work (script, style, layout,
//                  paint, ...) from the timeline events of the same trace, each counted without the
//                  events nested in it. Those extra trace categories slow the page down: read the
//                  split as shares, and the totals from a run without it.
//
//   node bench/render/stream_render_bench.mjs [--bytes=204800] [--chunks=2000] [--naive-every=20]
//                                             [--no-naive] [--no-per-frame] [--breakdown]
import { createRequire } from "node:module";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const uiDir = path.resolve(here, "../../ui");
const uiRequire = createRequire(path.join(uiDir, "package.json"));
const esbuild = uiRequire("esbuild");
const { chromium } = uiRequire("playwright-core");

const arg = (name, fallback) => {
  const found = process.argv.find((a) => a.startsWith(`--${name}=`));
  return found ? Number(found.split("=")[1]) : fallback;
};
const bytes = arg("bytes", 204800);
const chunks = arg("chunks", 2000);
const withNaive = !process.argv.includes("--no-naive");
// The whole re-render grows with the square of the answer: by default only every 20th chunk renders
// and its CPU time is scaled up by 20 (its longest task is measured as is, at the last chunk).
const naiveEvery = Math.max(1, arg("naive-every", 20));
const withPerFrame = !process.argv.includes("--no-per-frame");
const withBreakdown = process.argv.includes("--breakdown");
const kTimelineKinds = {
  script: ["FunctionCall", "EvaluateScript", "v8.callFunction", "RunMicrotasks", "TimerFire", "FireAnimationFrame", "EventDispatch", "V8.Execute"],
  style: ["UpdateLayoutTree", "RecalculateStyles", "ParseAuthorStyleSheet"],
  layout: ["Layout", "UpdateLayerTree", "IntersectionObserverController::computeIntersections"],
  paint: ["PrePaint", "Paint", "PaintImage", "Layerize", "UpdateLayer", "CompositeLayers", "Commit", "ScrollLayer", "RasterTask"],
  gc: ["MinorGC", "MajorGC", "V8.GC_SCAVENGER", "BlinkGC.AtomicPhase"],
};

/** CPU time of the renderer main thread's top-level tasks in a trace. */
function mainThreadTasks(trace) {
  const events = trace.traceEvents ?? trace;
  const main = events.find((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain");
  if (!main) return { totalMs: NaN, longestMs: NaN, over16: NaN, tasks: 0 };
  const tasks = events
    .filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === "X" && e.name === "ThreadControllerImpl::RunTask" && typeof e.tdur === "number")
    .map((e) => e.tdur / 1000);
  return {
    totalMs: tasks.reduce((a, b) => a + b, 0),
    longestMs: Math.max(0, ...tasks),
    over16: tasks.filter((t) => t > 16).length,
    tasks: tasks.length,
  };
}

/** Self time (thread time) of the main thread's timeline events, grouped by kind of work. */
function timelineBreakdown(trace) {
  const events = trace.traceEvents ?? trace;
  const main = events.find((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain");
  if (!main) return { totals: {}, byName: {} };
  const kindOf = new Map();
  for (const [kind, names] of Object.entries(kTimelineKinds)) for (const n of names) kindOf.set(n, kind);
  const spans = events
    .filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === "X" && typeof e.tdur === "number" && typeof e.tts === "number")
    .sort((a, b) => a.tts - b.tts || b.tdur - a.tdur);
  const totals = {};
  const byName = {};
  const stack = [];
  const close = (until) => {
    while (stack.length > 0 && stack[stack.length - 1].end <= until) stack.pop();
  };
  for (const e of spans) {
    close(e.tts);
    const kind = kindOf.get(e.name);
    if (kind === undefined) continue;
    // Time counts for the innermost known event only.
    const parent = stack[stack.length - 1];
    if (parent) {
      totals[parent.kind] = (totals[parent.kind] ?? 0) - e.tdur / 1000;
      byName[parent.name] = (byName[parent.name] ?? 0) - e.tdur / 1000;
    }
    totals[kind] = (totals[kind] ?? 0) + e.tdur / 1000;
    byName[e.name] = (byName[e.name] ?? 0) + e.tdur / 1000;
    stack.push({ end: e.tts + e.tdur, kind, name: e.name });
  }
  return { totals, byName };
}

const out = await mkdtemp(path.join(tmpdir(), "vexlo-render-bench-"));
let browser;
try {
  await esbuild.build({
    entryPoints: { bench: path.join(here, "page.ts") },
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

  const burst = async (mode, every = 1) => {
    const categories = ["toplevel", ...(withBreakdown ? ["devtools.timeline", "v8.execute", "blink"] : [])];
    await browser.startTracing(page, { categories });
    const t0 = Date.now();
    const markup = await page.evaluate(([m, b, c, e]) => window.runBurstBench(m, b, c, e), [mode, bytes, chunks, every]);
    const wallMs = Date.now() - t0;
    const trace = JSON.parse((await browser.stopTracing()).toString("utf8"));
    const figures = mainThreadTasks(trace);
    return { ...figures, wallMs, markup, breakdown: withBreakdown ? timelineBreakdown(trace) : null };
  };
  const fmt = (ms) => ms.toFixed(ms < 100 ? 1 : 0).padStart(7);
  console.log(`answer ${bytes} bytes in ${chunks} chunks; Chromium ${browser.version()}; load average ${(await import("node:os")).loadavg()[0].toFixed(1)}`);
  console.log("burst (main-thread CPU from a trace)");
  const line = (name, f) =>
    `  ${name.padEnd(16)} total ${fmt(f.totalMs)} ms   longest task ${fmt(f.longestMs)} ms   tasks over 16 ms ${String(f.over16).padStart(5)}   wall ${fmt(f.wallMs)} ms`;
  const split = (f) => {
    if (!f.breakdown) return;
    const known = Object.values(f.breakdown.totals).reduce((a, b) => a + b, 0);
    const parts = Object.entries(f.breakdown.totals)
      .sort((a, b) => b[1] - a[1])
      .map(([k, ms]) => `${k} ${ms.toFixed(0)} ms`);
    console.log(`    split: ${parts.join(", ")}, other ${(f.totalMs - known).toFixed(0)} ms`);
    const names = Object.entries(f.breakdown.byName)
      .sort((a, b) => b[1] - a[1])
      .slice(0, 8)
      .map(([k, ms]) => `${k} ${ms.toFixed(0)}`);
    console.log(`    largest: ${names.join(", ")}`);
  };
  const mine = await burst("batched");
  console.log(line("per-frame render", mine));
  split(mine);
  const whole = await page.evaluate((b) => window.pageWholeMarkup(b), bytes);
  // The floor of any renderer: the whole answer rendered once, in one task.
  await browser.startTracing(page, { categories: ["toplevel"] });
  await page.evaluate((b) => new Promise((r) => setTimeout(() => r(window.wholeMarkup(b).length), 0)), bytes);
  const once = mainThreadTasks(JSON.parse((await browser.stopTracing()).toString("utf8")));
  console.log(`  (floor: the whole answer rendered once, in one task: ${fmt(once.longestMs)} ms)`);
  const same = whole === mine.markup;
  console.log(`  final markup identical to rendering the whole answer at once: ${same ? "yes" : "NO"}`);
  if (!same) process.exitCode = 1;
  if (withNaive) {
    const naive = await burst("naive", naiveEvery);
    const scaled = { ...naive, totalMs: naive.totalMs * naiveEvery, over16: naive.over16 * naiveEvery, wallMs: naive.wallMs * naiveEvery };
    console.log(line("whole re-render", scaled) + (naiveEvery > 1 ? `   (every ${naiveEvery}th chunk rendered, scaled by ${naiveEvery})` : ""));
  }
  if (withPerFrame) {
    const f = await page.evaluate(([b, c]) => window.runRenderBench("batched", b, c), [bytes, chunks]);
    console.log("one chunk per frame (wall time of each frame's work)");
    console.log(`  per-frame render total ${fmt(f.totalMs)} ms   longest frame ${fmt(f.longestFrameMs)} ms   frames over 16 ms ${String(f.framesOver16).padStart(5)} / ${f.frames}`);
  }
} finally {
  await browser?.close();
  await rm(out, { recursive: true, force: true });
}
