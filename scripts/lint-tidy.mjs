#!/usr/bin/env node
// clang-tidy over the given sources, two at a time per core, skipping a source whose every input is
// exactly as it was when it last passed. Usage: node scripts/lint-tidy.mjs BUILD_DIR FILE...
// Prints the findings; exits 1 on any.
//
// A pass is remembered under a key of everything the result depends on: clang-tidy's version, the
// .clang-tidy files, the source's compile command and the content of every file the build's dependency
// log says it includes (our headers and the system's). The build must have compiled the source, or
// there is no dependency log for it and it is checked every time. Paths under the checkout are keyed
// relative to it, so a fresh clone elsewhere reuses the passes. Only passes are remembered; a finding
// is found again on every run.
//
// The cache lives in $VEXLO_TIDY_CACHE, else $XDG_CACHE_HOME/vexlo/clang-tidy, else
// ~/.cache/vexlo/clang-tidy; entries unused for 30 days are removed.
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, readdirSync, statSync, unlinkSync, utimesSync, writeFileSync } from "node:fs";
import { cpus, homedir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const [buildArg, ...files] = process.argv.slice(2);
if (!buildArg) {
  console.error("usage: lint-tidy.mjs BUILD_DIR FILE...");
  process.exit(2);
}
const buildDir = path.resolve(buildArg);
const cacheDir =
  process.env.VEXLO_TIDY_CACHE ||
  path.join(process.env.XDG_CACHE_HOME || path.join(homedir(), ".cache"), "vexlo", "clang-tidy");
const kMaxAgeMs = 30 * 24 * 3600 * 1000;

const relative = (p) => (p.startsWith(root + path.sep) ? path.relative(root, p) : p);
const sha = (text) => createHash("sha256").update(text).digest("hex");

function compileCommands() {
  const byFile = new Map();
  for (const entry of JSON.parse(readFileSync(path.join(buildDir, "compile_commands.json"), "utf8"))) {
    const file = path.resolve(entry.directory, entry.file);
    if (!byFile.has(file)) byFile.set(file, entry);
  }
  return byFile;
}

/** Object file -> the files its compile read, from ninja's dependency log. */
function dependencyLog(objects) {
  const deps = new Map();
  if (!objects.length) return deps;
  const out = spawnSync("ninja", ["-C", buildDir, "-t", "deps", ...objects], { encoding: "utf8", maxBuffer: 1 << 28 });
  if (out.status !== 0) return deps;
  let current = null;
  for (const line of out.stdout.split("\n")) {
    const head = /^(\S.*): #deps \d+, deps mtime \d+ \((\w+)\)$/.exec(line);
    if (head) {
      current = head[2] === "VALID" ? [] : null;
      if (current) deps.set(head[1], current);
    } else if (current && line.startsWith("    ")) {
      current.push(path.resolve(buildDir, line.trim()));
    }
  }
  return deps;
}

const contentHashes = new Map();
function contentHash(file) {
  if (!contentHashes.has(file)) {
    let hash;
    try {
      hash = sha(readFileSync(file));
    } catch {
      hash = "missing";
    }
    contentHashes.set(file, hash);
  }
  return contentHashes.get(file);
}

function keyOf(entry, deps, shared) {
  const h = createHash("sha256").update(shared);
  h.update(`\0${entry.command.split(root).join("<root>")}`);
  for (const dep of [...deps].sort()) h.update(`\0${relative(dep)}\0${contentHash(dep)}`);
  return h.digest("hex");
}

function sharedInputs() {
  const version = spawnSync("clang-tidy", ["--version"], { encoding: "utf8" }).stdout ?? "";
  const configs = spawnSync("git", ["-C", root, "ls-files", "-co", "--exclude-standard", "*.clang-tidy", ".clang-tidy"], {
    encoding: "utf8",
  }).stdout.split("\n").filter(Boolean).sort();
  return [version, ...configs.map((c) => `${c}\0${readFileSync(path.join(root, c), "utf8")}`)].join("\0");
}

function runTidy(file) {
  return new Promise((resolve) => {
    const child = spawn("clang-tidy", ["-p", buildDir, "--quiet", "--warnings-as-errors=*", file], {
      stdio: ["ignore", "pipe", "ignore"],
    });
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    child.on("close", (code) => {
      const findings = output.split("\n").filter((l) => /warning:|error:/.test(l));
      resolve({ passed: code === 0 && findings.length === 0, findings });
    });
  });
}

function pruneCache() {
  const now = Date.now();
  for (const name of readdirSync(cacheDir)) {
    const entry = path.join(cacheDir, name);
    try {
      if (now - statSync(entry).mtimeMs > kMaxAgeMs) unlinkSync(entry);
    } catch {
      // another run removed it
    }
  }
}

const commands = compileCommands();
const sources = files.map((f) => path.resolve(root, f));
const objectOf = (entry) => {
  const m = /\s-o\s+(\S+)/.exec(entry.command);
  return m ? m[1] : null;
};
const objects = sources.map((s) => commands.get(s)).filter(Boolean).map(objectOf).filter(Boolean);
const deps = dependencyLog(objects);
mkdirSync(cacheDir, { recursive: true });
const shared = sharedInputs();

const toCheck = [];
let cached = 0;
for (const source of sources) {
  const entry = commands.get(source);
  const objectDeps = entry && deps.get(objectOf(entry));
  const key = objectDeps ? keyOf(entry, objectDeps, shared) : null;
  if (key) {
    const stamp = path.join(cacheDir, key);
    try {
      const now = new Date();
      utimesSync(stamp, now, now);
      cached++;
      continue;
    } catch {
      // not passed before with these inputs
    }
  }
  toCheck.push({ source, key });
}

let failed = false;
const workers = Math.max(1, cpus().length);
let next = 0;
async function worker() {
  while (next < toCheck.length) {
    const { source, key } = toCheck[next++];
    const { passed, findings } = await runTidy(source);
    if (passed) {
      if (key) writeFileSync(path.join(cacheDir, key), "");
    } else {
      failed = true;
      console.log(findings.length ? findings.join("\n") : `${relative(source)}: clang-tidy failed`);
    }
  }
}
await Promise.all(Array.from({ length: workers }, worker));
pruneCache();
console.error(`clang-tidy: ${sources.length} files, ${toCheck.length} checked, ${cached} unchanged since they passed`);
process.exit(failed ? 1 : 0);
