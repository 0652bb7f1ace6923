// Phone write → substitute claude started, through the local cloud: the real program (headless, its
// embedded local cloud) and the phone client in Chromium. Prints p50 and p99 over N messages.
//
//   node bench/remote/remote_latency.mjs [messages=100]
//   (VEXLO_APP_BIN / VEXLO_FAKE_CLAUDE_BIN name the program and the substitute; default: build/dev)
//
// The write time is taken in the phone page just before its Send is pressed; the start time is the
// moment the substitute records its start (the record file's modification time). Both read one clock.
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
import { repoRoot } from "../../tests/support/playwright.mjs";

const count = Number(process.argv[2] ?? 100);
process.env.VEXLO_APP_BIN ??= path.join(repoRoot, "build", "dev", "src", "shell", "vexlo");
process.env.VEXLO_FAKE_CLAUDE_BIN ??= path.join(repoRoot, "build", "dev", "tools", "fake-claude", "fake-claude");

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];

const bed = await startBed();
try {
  const project = await addProject(bed, "Bench");
  await listening(bed, project);
  const phone = await openPhone(bed);
  await pairPhone(bed, phone);
  await phoneOpen(phone, project);
  const samples = [];
  for (let i = 0; i < count; i++) {
    const prompt = `bench message ${i}`;
    await phone.page.fill("#prompt-input", prompt);
    const wroteMs = await phone.page.evaluate(() => {
      const t = Date.now();
      document.getElementById("send-button")?.click();
      return t;
    });
    const [run] = await eventually(() => runsOf(bed, prompt), (r) => r.length === 1, 30000, `run of ${prompt}`);
    samples.push(run.startedMs - wroteMs);
    // The next message waits for this answer, so every sample starts from an idle project.
    await eventually(
      () => bed.rest.get(`projects/${project.id}`),
      (d) => d?.processing === false,
      30000,
      "idle",
    );
    await phone.page.locator(".msg.assistant", { hasText: `Echo: ${prompt}` }).waitFor({ timeout: 30000 });
  }
  const sorted = [...samples].sort((a, b) => a - b);
  const mean = samples.reduce((a, b) => a + b, 0) / samples.length;
  console.log(`phone write -> claude started, ${samples.length} messages through the local cloud`);
  console.log(`  p50 ${percentile(sorted, 50).toFixed(1)} ms   p99 ${percentile(sorted, 99).toFixed(1)} ms`);
  console.log(`  min ${sorted[0].toFixed(1)} ms   mean ${mean.toFixed(1)} ms   max ${sorted.at(-1).toFixed(1)} ms`);
  console.log(`  goal: p50 <= 50 ms (${percentile(sorted, 50) <= 50 ? "met" : "not met"})`);
} finally {
  await stopBed(bed);
}
