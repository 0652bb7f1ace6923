// Runs the client's unit tests: every src/**/*.test.ts is bundled by esbuild (from ui/node_modules)
// into a temporary folder, then node's test runner runs them.
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtemp, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const esbuild = createRequire(path.join(root, "..", "ui", "package.json"))("esbuild");

const tests = (await readdir(path.join(root, "src"), { recursive: true }))
  .filter((f) => f.endsWith(".test.ts"))
  .map((f) => path.join(root, "src", f));
if (tests.length === 0) {
  console.error("no unit tests found");
  process.exit(1);
}
const out = await mkdtemp(path.join(tmpdir(), "vexlo-mobile-unit-"));
let status;
try {
  await esbuild.build({
    entryPoints: tests,
    bundle: true,
    platform: "node",
    format: "esm",
    target: "node20",
    outdir: out,
    outExtension: { ".js": ".mjs" },
    logLevel: "warning",
  });
  const built = (await readdir(out, { recursive: true })).filter((f) => f.endsWith(".mjs")).map((f) => path.join(out, f));
  status = spawnSync(process.execPath, ["--test", ...built], { stdio: "inherit" }).status ?? 1;
} finally {
  await rm(out, { recursive: true, force: true });
}
process.exit(status);
