// Bundles the page for the host's web view (Chromium 102) into dist/: index.html plus content-hashed
// assets. The host compiles dist/ into the program, so the output must be self-contained.
import * as esbuild from "esbuild";
import { mkdir, readFile, rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.dirname(fileURLToPath(import.meta.url));
// `--outdir=DIR` builds elsewhere (tests use their own copy); the host compiles in ui/dist.
const outArg = process.argv.find((a) => a.startsWith("--outdir="));
const dist = outArg ? path.resolve(outArg.slice("--outdir=".length)) : path.join(root, "dist");

// The product web site forms the continue address of account e-mails; a deployment setting.
const siteUrl = process.env.VEXLO_SITE_URL ?? "https://vexlo.app";

await rm(dist, { recursive: true, force: true });
await mkdir(path.join(dist, "assets"), { recursive: true });

const result = await esbuild.build({
  entryPoints: { app: path.join(root, "src/main.ts") },
  bundle: true,
  format: "iife",
  target: "chrome102",
  minify: process.env.VEXLO_UI_DEBUG !== "1",
  sourcemap: false,
  legalComments: "none",
  outdir: path.join(dist, "assets"),
  entryNames: "[name]-[hash]",
  assetNames: "[name]-[hash]",
  metafile: true,
  logLevel: "warning",
  define: { __VEXLO_SITE_URL__: JSON.stringify(siteUrl) },
});

const outputs = Object.keys(result.metafile.outputs).map((p) => path.relative(dist, path.resolve(p)));
const js = outputs.find((p) => p.endsWith(".js"));
const css = outputs.find((p) => p.endsWith(".css"));
if (!js || !css) throw new Error(`build produced no ${js ? "stylesheet" : "script"}`);

const template = await readFile(path.join(root, "index.html"), "utf8");
const html = template
  .replace("<!-- vexlo:stylesheet -->", `<link rel="stylesheet" href="/${css}">`)
  .replace("<!-- vexlo:script -->", `<script src="/${js}"></script>`);
if (html.includes("<!-- vexlo:")) throw new Error("index.html still holds a build placeholder");
await writeFile(path.join(dist, "index.html"), html);
console.log(`[build] ${js}, ${css}`);
