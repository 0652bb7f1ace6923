// One bundler for the two web clients (the desktop page in ui/, the phone client in mobile/): esbuild
// from ui/node_modules bundles src/main.ts into <outdir>/assets with content-hashed names, and the
// client's index.html gets the stylesheet and the script in place of its two placeholders.
import { createRequire } from "node:module";
import { mkdir, readFile, rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const uiModules = path.join(repoRoot, "ui", "node_modules");
/** esbuild as ui/ installs it; the phone client has no install of its own. */
export const esbuild = createRequire(path.join(repoRoot, "ui", "package.json"))("esbuild");

/** The folder named by `--outdir=DIR` among the arguments, or `fallback`. */
export function outdirArgument(argv, fallback) {
  const outArg = argv.find((a) => a.startsWith("--outdir="));
  return outArg ? path.resolve(outArg.slice("--outdir=".length)) : fallback;
}

/**
 * Builds one client. `root` holds src/main.ts and index.html; `entry` names the bundle; `target` is
 * esbuild's; `assetPrefix` goes before the asset paths in index.html ("/" for a site root, "" for a
 * folder served under any prefix); `scriptAttributes` go on the script tag; `define` and `nodePaths`
 * are passed to esbuild. Returns the two asset paths relative to `dist`.
 */
export async function bundleClient({ root, dist, entry, target, assetPrefix, scriptAttributes = "", define, nodePaths }) {
  await rm(dist, { recursive: true, force: true });
  await mkdir(path.join(dist, "assets"), { recursive: true });

  const result = await esbuild.build({
    entryPoints: { [entry]: path.join(root, "src/main.ts") },
    bundle: true,
    format: "iife",
    target,
    minify: process.env.VEXLO_UI_DEBUG !== "1",
    sourcemap: false,
    legalComments: "none",
    outdir: path.join(dist, "assets"),
    entryNames: "[name]-[hash]",
    assetNames: "[name]-[hash]",
    metafile: true,
    logLevel: "warning",
    ...(define ? { define } : {}),
    ...(nodePaths ? { nodePaths } : {}),
  });

  const outputs = Object.keys(result.metafile.outputs).map((p) => path.relative(dist, path.resolve(p)));
  const js = outputs.find((p) => p.endsWith(".js"));
  const css = outputs.find((p) => p.endsWith(".css"));
  if (!js || !css) throw new Error(`build produced no ${js ? "stylesheet" : "script"}`);

  const template = await readFile(path.join(root, "index.html"), "utf8");
  const script = scriptAttributes ? `<script ${scriptAttributes} src="${assetPrefix}${js}">` : `<script src="${assetPrefix}${js}">`;
  const html = template
    .replace("<!-- vexlo:stylesheet -->", `<link rel="stylesheet" href="${assetPrefix}${css}">`)
    .replace("<!-- vexlo:script -->", `${script}</script>`);
  if (html.includes("<!-- vexlo:")) throw new Error("index.html still holds a build placeholder");
  await writeFile(path.join(dist, "index.html"), html);
  return { js, css };
}
