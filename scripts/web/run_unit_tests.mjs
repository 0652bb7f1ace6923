// One unit-test runner for the two web clients: every src/**/*.test.ts under the client's root (those
// whose path contains `filter`, when given) is bundled by esbuild into a temporary folder, then node's
// test runner runs them. Returns the runner's exit status.
import { spawnSync } from "node:child_process";
import { mkdtemp, readdir, rm } from "node:fs/promises";
import path from "node:path";
import { esbuild } from "./bundle.mjs";

/**
 * `root` holds src/; `tempParent` is where the bundles go (inside a node_modules folder when the
 * bundles leave the packages external, so that node finds them); `external` keeps packages out of the
 * bundles; `define` is passed to esbuild.
 */
export async function runUnitTests({ root, tempParent, filter, external = false, define }) {
  const src = path.join(root, "src");
  const tests = (await readdir(src, { recursive: true }))
    .filter((f) => f.endsWith(".test.ts"))
    .map((f) => path.join(src, f))
    .filter((t) => !filter || t.includes(filter))
    .sort();
  if (tests.length === 0) {
    console.error("no unit tests found");
    return 1;
  }

  const out = await mkdtemp(path.join(tempParent, ".vexlo-unit-"));
  try {
    const entryPoints = Object.fromEntries(tests.map((t) => [path.relative(src, t).replace(/\.ts$/, ""), t]));
    await esbuild.build({
      entryPoints,
      bundle: true,
      platform: "node",
      format: "esm",
      target: "node20",
      outdir: out,
      outExtension: { ".js": ".mjs" },
      logLevel: "warning",
      ...(external ? { packages: "external" } : {}),
      ...(define ? { define } : {}),
    });
    const files = Object.keys(entryPoints).map((name) => path.join(out, `${name}.mjs`));
    const run = spawnSync(process.execPath, ["--test", "--test-reporter=spec", ...files], { stdio: "inherit" });
    return run.status ?? 1;
  } finally {
    await rm(out, { recursive: true, force: true });
  }
}
