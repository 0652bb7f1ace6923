// A module of the page's TypeScript source (ui/src) for Node suites, compiled with the page's own
// esbuild, so a walk uses the rule the page uses (a folder's pin key, a text table) instead of a copy
// that drifts from it.
import path from "node:path";
import { createRequire } from "node:module";
import { repoRoot } from "./playwright.mjs";

const esbuild = createRequire(path.join(repoRoot, "ui", "package.json"))("esbuild");

/** The exports of `ui/src/<relativePath>` (with its imports bundled in). */
export async function importPageModule(relativePath) {
  const out = await esbuild.build({
    entryPoints: [path.join(repoRoot, "ui", "src", relativePath)],
    bundle: true,
    write: false,
    format: "esm",
    platform: "node",
  });
  return import(`data:text/javascript;base64,${Buffer.from(out.outputFiles[0].text).toString("base64")}`);
}
