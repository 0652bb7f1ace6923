// Runs the client's unit tests (every src/**/*.test.ts, or those whose path contains the first
// argument) with the runner the page shares; the bundles hold everything they import.
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { runUnitTests } from "../../scripts/web/run_unit_tests.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
process.exitCode = await runUnitTests({ root, filter: process.argv[2], tempParent: tmpdir() });
