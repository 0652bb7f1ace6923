// A vexlo-cloud process of a walk's own (for walks that stop and restart the cloud on one port and data folder).
import { spawn } from "node:child_process";

/** Starts `binary` with `args` on `port`; resolves with the child once the cloud answers, within 15 s. */
export async function startCloudProcess(binary, port, args) {
  const child = spawn(binary, ["--port", String(port), ...args], { stdio: "ignore" });
  const end = Date.now() + 15000;
  while (Date.now() < end) {
    if (child.exitCode !== null) throw new Error(`vexlo-cloud exited with ${child.exitCode}`);
    try {
      await fetch(`http://127.0.0.1:${port}/`);
      return child;
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  throw new Error("vexlo-cloud did not answer");
}
