// Runs the page's unit tests: every src/**/*.test.ts is bundled by esbuild (the same resolver as the
// page build) into a temporary folder, then node's test runner runs them.
import * as esbuild from "esbuild";
import { spawnSync } from "node:child_process";
import { mkdtemp, readdir, rm } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

async function findTests(dir) {
  const found = [];
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...(await findTests(full)));
    else if (entry.name.endsWith(".test.ts")) found.push(full);
  }
  return found;
}

const filter = process.argv[2];
const tests = (await findTests(path.join(root, "src"))).filter((t) => !filter || t.includes(filter));
if (tests.length === 0) {
  console.error("no unit tests found");
  process.exit(1);
}

// Inside node_modules, so that the bundles find the page's packages (they stay external).
const out = await mkdtemp(path.join(root, "node_modules", ".vexlo-ui-unit-"));
let status;
try {
  const entryPoints = Object.fromEntries(
    tests.map((t) => [path.relative(path.join(root, "src"), t).replace(/\.ts$/, ""), t]),
  );
  await esbuild.build({
    entryPoints,
    bundle: true,
    platform: "node",
    format: "esm",
    target: "node20",
    outdir: out,
    outExtension: { ".js": ".mjs" },
    packages: "external",
    define: { __VEXLO_SITE_URL__: JSON.stringify("https://site.test") },
    logLevel: "warning",
  });
  const files = Object.keys(entryPoints).map((name) => path.join(out, `${name}.mjs`));
  const run = spawnSync(process.execPath, ["--test", "--test-reporter=spec", ...files], { stdio: "inherit" });
  status = run.status ?? 1;
} finally {
  await rm(out, { recursive: true, force: true });
}
process.exit(status);
