// Benchmark: a phone's message written to the local cloud until the desktop page starts the run
// (`run_claude` reaches the host). The page runs in Chromium with the fake host, so the figure is the
// cloud round trip plus the page's intake and pipeline, without starting a real process.
// Usage: VEXLO_CLOUD_BIN=build/dev/localcloud/vexlo-cloud node tests/ui/e2e/pipeline_intake_bench.mjs [count]
import { projectDoc, startPipelineSession } from "./pipeline_session.mjs";

const count = Number(process.argv[2] ?? 100);
const session = await startPipelineSession({
  projectCount: 1,
  seed: async (phone) => {
    await phone.set("projects/bench", projectDoc(phone, "Bench", "/w/bench", { claudemdSetupDone: true }), ["createdAt"]);
  },
});
const { phone, page } = session;

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];

try {
  const latencies = [];
  for (let i = 0; i < count; i++) {
    const written = Date.now();
    const r = await phone.set(`projects/bench/messages/b${i}`, { role: "user", type: "text", text: `bench ${i}` }, ["time"]);
    if (!r.ok) throw new Error(`write failed: ${JSON.stringify(r.body)}`);
    // One prompt at a time, so no run waits behind another.
    let run;
    for (;;) {
      run = await page.evaluate((n) => window.__pipelineRuns.find((x) => x.prompt === `bench ${n}` && x.ended), i);
      if (run) break;
      await new Promise((res) => setTimeout(res, 5));
    }
    latencies.push(run.started - written);
    while (await page.evaluate(() => document.querySelector("#send-btn")?.classList.contains("stop-mode"))) {
      await new Promise((res) => setTimeout(res, 5));
    }
  }
  latencies.sort((a, b) => a - b);
  console.log(`phone write → run_claude started, ${count} messages through the local cloud (page in Chromium, fake host):`);
  console.log(`  p50 ${percentile(latencies, 50)} ms, p99 ${percentile(latencies, 99)} ms, min ${latencies[0]} ms, max ${latencies.at(-1)} ms`);
} finally {
  await session.close();
}
