// Runs the page's unit tests (every src/**/*.test.ts, or those whose path contains the first argument)
// with the runner the phone client shares.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { runUnitTests } from "../../scripts/web/run_unit_tests.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
process.exitCode = await runUnitTests({
  root,
  filter: process.argv[2],
  // Inside node_modules, so that the bundles find the page's packages (they stay external).
  tempParent: path.join(root, "node_modules"),
  external: true,
  define: { __VEXLO_SITE_URL__: JSON.stringify("https://site.test") },
});
