#!/usr/bin/env node
// The phone's conversation, in Chromium on a mid Android profile with the CPU slowed four times: how
// long 50 long answers (Markdown with highlighted code, tools) take to open, and the main thread's
// work per frame while the list is scrolled through. Figures from the page's clock and from a trace
// of the renderer's main thread (its longest task while scrolling includes paint and compositing).
// The same list as plain text is measured in the same run: on a shared, busy machine its figures are
// the floor to read the others against (the load average is printed beside them).
//
//   node bench/render/phone_conversation_bench.mjs [--answers=50] [--bytes=6000] [--throttle=4] [--step=60]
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

const arg = (name, fallback) => {
  const found = process.argv.find((a) => a.startsWith(`--${name}=`));
  return found ? Number(found.split("=")[1]) : fallback;
};
const answers = arg("answers", 50);
const bytes = arg("bytes", 6000);
const throttle = arg("throttle", 4);
const step = arg("step", 60);

/** The longest top-level task of the renderer's main thread in a trace, and how many passed 16 ms. */
function longestTask(trace) {
  const events = trace.traceEvents ?? trace;
  const main = events.find((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain");
  if (!main) return { longestMs: NaN, over16: NaN };
  const tasks = events
    .filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === "X" && e.name === "ThreadControllerImpl::RunTask" && typeof e.dur === "number")
    .map((e) => e.dur / 1000);
  return { longestMs: Math.max(0, ...tasks), over16: tasks.filter((t) => t > 16).length };
}

const out = await mkdtemp(path.join(tmpdir(), "vexlo-phone-bench-"));
let browser;
const load = () => loadavg().map((l) => l.toFixed(1)).join(" ");

/** Opens the list in a fresh page, then scrolls it from the end to the top under a trace. */
async function measure(plain) {
  const context = await browser.newContext({ viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true });
  try {
    const page = await context.newPage();
    await page.goto(pathToFileURL(path.join(out, "index.html")).href);
    const cdp = await context.newCDPSession(page);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: throttle });
    const open = await page.evaluate(([n, b, p]) => window.openBench(n, b, p), [answers, bytes, plain]);
    await browser.startTracing(page, { categories: ["toplevel"] });
    const scroll = await page.evaluate((s) => window.scrollBench(s), step);
    const traced = longestTask(JSON.parse((await browser.stopTracing()).toString("utf8")));
    return { open, scroll, traced };
  } finally {
    await context.close();
  }
}

function print(label, { open, scroll, traced }) {
  console.log(`  ${label}`);
  console.log(`    open: build ${open.buildMs.toFixed(0)} ms, first frame ${open.firstFrameMs.toFixed(0)} ms, list ${open.height} px, ${open.formattedInView} headings and code blocks formatted in view`);
  console.log(`    scroll (${step} px per frame): ${scroll.frames} frames, longest frame work ${scroll.longestMs.toFixed(1)} ms, ${scroll.over16} over 16 ms; ` +
    `frame interval p50 ${scroll.intervalP50.toFixed(1)} / p95 ${scroll.intervalP95.toFixed(1)} / max ${scroll.intervalMax.toFixed(1)} ms; largest jump ${scroll.jumpPx.toFixed(0)} px`);
  console.log(`    scroll, main-thread tasks from the trace: longest ${traced.longestMs.toFixed(1)} ms, ${traced.over16} over 16 ms`);
}

try {
  await esbuild.build({
    entryPoints: { bench: path.join(here, "phone_page.ts") },
    bundle: true,
    outdir: out,
    format: "iife",
    target: "chrome102",
    nodePaths: [path.join(uiDir, "node_modules")],
    logLevel: "warning",
  });
  await writeFile(
    path.join(out, "index.html"),
    '<!DOCTYPE html><html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width"><link rel="stylesheet" href="bench.css"></head>' +
      '<body><div id="app"><main class="screen conversation"><div id="messages" class="messages"></div></main></div><script src="bench.js"></script></body></html>',
  );
  browser = await chromium.launch({ executablePath: process.env.VEXLO_CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox"] });
  console.log(`phone conversation: ${answers} answers of ${bytes} B, CPU throttled x${throttle}, 412x915 @2.625 (open target <= 300 ms, frames <= 16 ms)`);
  console.log(`  load average before: ${load()}`);
  print("plain text, all in the page (the floor)", await measure(true));
  print("formatted answers, rendered as they come near", await measure(false));
  console.log(`  load average after: ${load()}`);
} finally {
  await browser?.close();
  await rm(out, { recursive: true, force: true });
}
