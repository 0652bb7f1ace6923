// Phone write → substitute claude started, through the local cloud: the real program (headless, its
// embedded local cloud) and the phone client in Chromium. Prints p50 and p99 over N messages, split into
// phases, beside the floor: the same substitute started by a bare `vexlo invoke run_claude` in this run.
//
//   node bench/remote/remote_latency.mjs [messages=40] [floor starts=20]
//   (VEXLO_APP_BIN / VEXLO_FAKE_CLAUDE_BIN name the program and the substitute; default: build/dev)
//
// Phases, all on one clock: wire (the phone's Send pressed → the cloud's commit time of the message),
// cloud → desktop (commit → the desktop's listener sees it), intake (→ the pipeline starts Claude: the
// host's admission, the queue, the run's first writes) and run started (→ the substitute records its
// start, the record file's modification time).
import { spawn } from "node:child_process";
import os from "node:os";
import path from "node:path";
import {
  addProject,
  eventually,
  listening,
  openPhone,
  phoneOpen,
  runsOf,
  startBed,
  stopBed,
} from "../../tests/mobile/e2e/remote_fixture.mjs";
import { pairPhone } from "../../tests/mobile/e2e/device_pairing.mjs";
import { appEnvironment } from "../../tests/support/app_launcher.mjs";
import { repoRoot } from "../../tests/support/playwright.mjs";

const count = Number(process.argv[2] ?? 40);
const floorCount = Number(process.argv[3] ?? 20);
process.env.VEXLO_APP_BIN ??= path.join(repoRoot, "build", "dev", "src", "shell", "vexlo");
process.env.VEXLO_FAKE_CLAUDE_BIN ??= path.join(repoRoot, "build", "dev", "tools", "fake-claude", "fake-claude");

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
const load = () => os.loadavg().map((l) => l.toFixed(2)).join(" ");

function summary(name, values) {
  const sorted = [...values].sort((a, b) => a - b);
  const f = (v) => v.toFixed(1).padStart(7);
  return `  ${name.padEnd(18)} p50 ${f(percentile(sorted, 50))}   p99 ${f(percentile(sorted, 99))}   min ${f(sorted[0])}   max ${f(sorted.at(-1))}`;
}

/** Marks in the desktop page: its listener seeing a phone message, and the pipeline starting Claude. */
function installMarks(page) {
  return page.evaluate(() => {
    window.__benchMarks = [];
    const info = console.info.bind(console);
    console.info = (...args) => {
      const text = String(args[0]);
      if ((text.includes(" snapshot: ") && text.includes("added:user")) || text.includes("starting Claude")) {
        window.__benchMarks.push({ text, at: performance.timeOrigin + performance.now() });
      }
      info(...args);
    };
  });
}

/** The same substitute started by a bare `vexlo invoke run_claude`: spawn → its recorded start. */
async function floorStarts(bed, project) {
  const env = appEnvironment(bed.dirs, {
    extra: {
      FAKE_CLAUDE_SCENARIO_DIR: path.join(bed.dirs.root, "scenarios"),
      FAKE_CLAUDE_RECORD: path.join(bed.records, "run-%p.json"),
    },
  });
  const samples = [];
  for (let i = 0; i < floorCount; i++) {
    const prompt = `floor start ${i}`;
    const args = JSON.stringify({ workDir: project.path, prompt, projectId: `floor-${project.id}` });
    const startedAt = performance.timeOrigin + performance.now();
    const child = spawn(bed.appBinary, ["invoke", "run_claude", args], { env, stdio: "ignore" });
    await new Promise((resolve) => child.once("exit", resolve));
    const [run] = await eventually(() => runsOf(bed, prompt), (r) => r.length === 1, 30000, `floor run ${i}`);
    samples.push(run.startedMs - startedAt);
  }
  return samples;
}

const bed = await startBed();
try {
  const project = await addProject(bed, "Bench");
  await listening(bed, project);
  const phone = await openPhone(bed);
  await pairPhone(bed, phone);
  await phoneOpen(phone, project);
  await installMarks(bed.app.page);
  const loadBefore = load();
  const phases = { wire: [], "cloud -> desktop": [], intake: [], "run started": [], total: [] };
  for (let i = 0; i < count; i++) {
    const prompt = `bench message ${i}`;
    await bed.app.page.evaluate(() => (window.__benchMarks.length = 0));
    await phone.page.fill("#prompt-input", prompt);
    const wroteMs = await phone.page.evaluate(() => {
      const t = performance.timeOrigin + performance.now();
      document.getElementById("send-button")?.click();
      return t;
    });
    const [run] = await eventually(() => runsOf(bed, prompt), (r) => r.length === 1, 30000, `run of ${prompt}`);
    // The next message waits for this answer, so every sample starts from an idle project.
    await eventually(() => bed.rest.get(`projects/${project.id}`), (d) => d?.processing === false, 30000, "idle");
    // The answer stored (the phone renders an answer only once it comes near its screen).
    const stored = await eventually(
      () => bed.rest.list(`projects/${project.id}/messages`),
      (list) => list.some((m) => m.role === "assistant" && m.text === `Echo: ${prompt}`),
      30000,
      `answer to ${prompt}`,
    );
    const message = stored.find((m) => m.role === "user" && m.text === prompt);
    const marks = await bed.app.page.evaluate(() => window.__benchMarks);
    const seen = marks.find((m) => m.text.includes(" snapshot: "))?.at;
    const starting = marks.find((m) => m.text.includes("starting Claude"))?.at;
    const committed = message?.time instanceof Date ? message.time.getTime() : NaN;
    phases.wire.push(committed - wroteMs);
    phases["cloud -> desktop"].push(seen - committed);
    phases.intake.push(starting - seen);
    phases["run started"].push(run.startedMs - starting);
    phases.total.push(run.startedMs - wroteMs);
  }
  const loadAfter = load();
  const floor = await floorStarts(bed, project);
  console.log(`phone write -> claude started, ${count} messages through the local cloud (ms)`);
  console.log(`  load average (1/5/15 min) before ${loadBefore}, after ${loadAfter}; ${os.cpus().length} cores`);
  for (const [name, values] of Object.entries(phases)) {
    if (values.some((v) => !Number.isFinite(v))) console.log(`  ${name}: some samples lack a mark`);
    else console.log(summary(name, values));
  }
  console.log(summary("floor (invoke)", floor));
  console.log(`    floor: a bare \`vexlo invoke run_claude\` of the same substitute, ${floor.length} starts, load ${load()}`);
  const total = [...phases.total].sort((a, b) => a - b);
  const met = percentile(total, 50) <= 30 && percentile(total, 99) <= 60;
  console.log(`  goal: p50 <= 30 ms, p99 <= 60 ms (${met ? "met" : "not met"})`);
} finally {
  await stopBed(bed);
}
