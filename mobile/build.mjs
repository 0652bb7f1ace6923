// Bundles the phone client into a folder the local cloud (or a hosting service) serves at /mobile/:
// index.html, one script and one stylesheet with content-hashed names. esbuild and the Firebase SDK
// come from ui/node_modules, so the client needs no install of its own.
import { createRequire } from "node:module";
import { mkdir, readFile, rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.dirname(fileURLToPath(import.meta.url));
const uiModules = path.join(root, "..", "ui", "node_modules");
const esbuild = createRequire(path.join(uiModules, "..", "package.json"))("esbuild");

const outArg = process.argv.find((a) => a.startsWith("--outdir="));
const dist = outArg ? path.resolve(outArg.slice("--outdir=".length)) : path.join(root, "dist");

await rm(dist, { recursive: true, force: true });
await mkdir(path.join(dist, "assets"), { recursive: true });

const result = await esbuild.build({
  entryPoints: { mobile: path.join(root, "src/main.ts") },
  bundle: true,
  format: "iife",
  target: ["chrome100", "safari15", "firefox100"],
  minify: process.env.VEXLO_UI_DEBUG !== "1",
  legalComments: "none",
  nodePaths: [uiModules],
  outdir: path.join(dist, "assets"),
  entryNames: "[name]-[hash]",
  metafile: true,
  logLevel: "warning",
});

const outputs = Object.keys(result.metafile.outputs).map((p) => path.relative(dist, path.resolve(p)));
const js = outputs.find((p) => p.endsWith(".js"));
const css = outputs.find((p) => p.endsWith(".css"));
if (!js || !css) throw new Error(`build produced no ${js ? "stylesheet" : "script"}`);

// Relative addresses: the folder may be served under any prefix.
const template = await readFile(path.join(root, "index.html"), "utf8");
const html = template
  .replace("<!-- vexlo:stylesheet -->", `<link rel="stylesheet" href="${css}">`)
  .replace("<!-- vexlo:script -->", `<script defer src="${js}"></script>`);
if (html.includes("<!-- vexlo:")) throw new Error("index.html still holds a build placeholder");
await writeFile(path.join(dist, "index.html"), html);
console.log(`[mobile] ${js}, ${css}`);
