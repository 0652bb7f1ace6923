#!/usr/bin/env node
// Does an answer look the same as it did at another revision? Streams the same answers through the
// page's renderer of this tree and of the revision (default main), in the same Chromium, takes
// screenshots of the conversation at several scroll positions and compares them pixel by pixel.
// Prints the differing pixels per position and keeps the screenshots (and a difference image where
// they differ) in the output folder, to look at.
//
//   node bench/render/look_compare.mjs [--against=main] [--out=test-artifacts/look]
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const uiDir = path.join(root, "ui");
const uiRequire = createRequire(path.join(uiDir, "package.json"));
const esbuild = uiRequire("esbuild");
const { chromium } = uiRequire("playwright-core");

const option = (name, fallback) => process.argv.find((a) => a.startsWith(`--${name}=`))?.split("=")[1] ?? fallback;
const against = option("against", "main");
const outDir = path.resolve(option("out", path.join(root, "test-artifacts", "look")));

// Every kind of block, and blocks whose margins reach through their parents (loose lists, quotes),
// repeated with shifting lengths so that the renderer's cuts fall before and after each kind.
function fixture() {
  const kinds = [
    (i) => `## Heading ${i}\n\nA paragraph with **bold**, *emphasis*, \`code\` and [a link](https://example.com/${i}).\n\n`,
    (i) => `- tight item ${i}\n- another\n  - nested\n\n`,
    (i) => `1. loose item ${i}\n\n2. second, with a paragraph\n\n   that continues\n\n`,
    (i) => `> a quote ${i}\n> on two lines\n\n`,
    (i) => `\`\`\`ts\nconst value${i}: number = ${i};\nexport { value${i} };\n\`\`\`\n\n`,
    (i) => `| a | b |\n|---|---|\n| ${i} | ${i * 2} |\n\n`,
    () => `---\n\n`,
    (i) => `### Small heading ${i}\n\n${"Prose that wraps across the width of the window. ".repeat(1 + (i % 5))}\n\n`,
    (i) => `> - a list in a quote ${i}\n>\n> - loose\n\n`,
  ];
  let text = "";
  for (let i = 0; text.length < 40_000; i++) text += kinds[(i * 7) % kinds.length](i);
  return text;
}

const entry = (tree) => `
import "${tree}/ui/src/styles/theme.css";
import "${tree}/ui/src/styles/conversation.css";
import { appendAssistantText, createAssistantContainer, appendUserMessage } from "${tree}/ui/src/view/conversation";
import { flushTextBlocks } from "${tree}/ui/src/view/assistantText";
window.vexloSettings = { autoScroll: false, toolBlocksExpanded: false };
window.vexloActiveProjectId = "look";
window.showAnswers = async (texts) => {
  for (const text of texts) {
    appendUserMessage("Show me", "look");
    const container = createAssistantContainer("look");
    for (let i = 0; i < text.length; i += 97) {
      appendAssistantText(container, text.slice(i, i + 97), "look");
      if (i % 970 === 0) await new Promise((r) => requestAnimationFrame(r));
    }
    flushTextBlocks(container);
  }
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return document.getElementById("conv-look").scrollHeight;
};
`;

async function bundle(tree, dir) {
  mkdirSync(dir, { recursive: true });
  writeFileSync(path.join(dir, "entry.ts"), entry(tree));
  await esbuild.build({
    entryPoints: { look: path.join(dir, "entry.ts") },
    bundle: true,
    outdir: dir,
    format: "iife",
    target: "chrome102",
    nodePaths: [path.join(uiDir, "node_modules")],
    logLevel: "warning",
  });
  writeFileSync(
    path.join(dir, "index.html"),
    '<!DOCTYPE html><html><head><meta charset="utf-8"><link rel="stylesheet" href="look.css"></head><body>' +
      '<div id="tab-content" class="tab-content" style="height:700px"><div id="conv-look" class="conversation active"></div></div>' +
      '<script src="look.js"></script></body></html>',
  );
  return pathToFileURL(path.join(dir, "index.html")).href;
}

const work = mkdtempSync(path.join(tmpdir(), "vexlo-look-"));
let browser;
try {
  const old = path.join(work, "old");
  mkdirSync(old);
  execFileSync("sh", ["-c", `git -C "${root}" archive "${against}" ui/src | tar -x -C "${old}"`]);
  const pages = { before: await bundle(old, path.join(work, "before")), after: await bundle(root, path.join(work, "after")) };
  browser = await chromium.launch({ executablePath: process.env.VEXLO_CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox"] });
  const texts = [fixture(), fixture().slice(1234)];
  const views = {};
  for (const [name, url] of Object.entries(pages)) {
    const page = await browser.newPage({ viewport: { width: 1000, height: 760 } });
    await page.goto(url);
    views[name] = { page, height: await page.evaluate((t) => window.showAnswers(t), texts) };
  }
  mkdirSync(outDir, { recursive: true });
  console.log(`answers of ${texts.map((t) => t.length).join(" and ")} characters; ${against} against this tree; Chromium ${browser.version()}`);
  console.log(`conversation height: before ${views.before.height} px, after ${views.after.height} px`);
  const compare = await browser.newPage();
  let differing = 0;
  const height = Math.min(views.before.height, views.after.height);
  for (const share of [0, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9, 1]) {
    const top = Math.round((height - 700) * share);
    const shots = {};
    for (const [name, view] of Object.entries(views)) {
      await view.page.evaluate((y) => (document.getElementById("conv-look").scrollTop = y), top);
      await view.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      shots[name] = await view.page.screenshot();
      writeFileSync(path.join(outDir, `${name}-${Math.round(share * 100)}.png`), shots[name]);
    }
    const result = await compare.evaluate(
      async ([a, b]) => {
        const load = (data) =>
          new Promise((resolve) => {
            const img = new Image();
            img.onload = () => resolve(img);
            img.src = `data:image/png;base64,${data}`;
          });
        const [ia, ib] = await Promise.all([load(a), load(b)]);
        const canvas = document.createElement("canvas");
        canvas.width = ia.width;
        canvas.height = ia.height;
        const ctx = canvas.getContext("2d");
        ctx.drawImage(ia, 0, 0);
        const pa = ctx.getImageData(0, 0, ia.width, ia.height).data;
        ctx.drawImage(ib, 0, 0);
        const image = ctx.getImageData(0, 0, ib.width, ib.height);
        const pb = image.data;
        let count = 0;
        for (let i = 0; i < pa.length; i += 4) {
          const same = pa[i] === pb[i] && pa[i + 1] === pb[i + 1] && pa[i + 2] === pb[i + 2];
          if (!same) count++;
          // The difference image: differing pixels in red over a faded copy.
          pb[i] = same ? pb[i] / 3 : 255;
          pb[i + 1] = same ? pb[i + 1] / 3 : 0;
          pb[i + 2] = same ? pb[i + 2] / 3 : 0;
        }
        ctx.putImageData(image, 0, 0);
        return { count, diff: canvas.toDataURL("image/png").split(",")[1] };
      },
      [shots.before.toString("base64"), shots.after.toString("base64")],
    );
    if (result.count > 0) writeFileSync(path.join(outDir, `diff-${Math.round(share * 100)}.png`), Buffer.from(result.diff, "base64"));
    differing += result.count;
    console.log(`  scrolled to ${String(Math.round(share * 100)).padStart(3)} % (${top} px): ${result.count} differing pixels`);
  }
  console.log(`screenshots in ${outDir}`);
  if (differing > 0 || views.before.height !== views.after.height) process.exitCode = 1;
} finally {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
}
