// Run commands for the page-level pipeline walk, added to the fake host: a substitute for Claude Code
// that streams run events chosen by the prompt's first word (asking for a tool, retrying, answering), the
// answers to its permission requests, and the file commands the pipeline uses.
/* global window */
(function () {
  const runs = [];
  const calls = { read_file_bytes: [], get_file_size: [], write_temp_file: [] };
  const waitingForStop = new Map();
  // Permission requests waiting for answer_permission, and every answer the page gave.
  const pendingAnswers = new Map();
  const answerCalls = [];
  window.__pipelineAnswers = answerCalls;
  const admissionCalls = [];
  window.__pipelineAdmissions = admissionCalls;
  // A "busy" run goes on when the walk says so.
  window.__pipelineRelease = (key) => {
    const resolve = waitingForStop.get(key);
    waitingForStop.delete(key);
    if (resolve) resolve();
  };
  window.__pipelineRuns = runs;
  window.__pipelineFileCalls = calls;
  // What a stopped run ends with: the host's "stopped", or the exit-code text of a run that caught it.
  window.__pipelineStopOutcome = { error: "stopped" };
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  // The real host serves a file only inside the project folder the page passes; this stand-in at least
  // insists that the page passes it and keeps to it (without links, a prefix test is the same rule).
  const outsideFolder = ({ path, projectFolder }) => {
    if (typeof projectFolder !== "string" || !projectFolder.startsWith("/")) {
      return { error: `Access denied: cannot read '${path}': no project folder was given` };
    }
    if (!path.startsWith(`${projectFolder.replace(/\/$/, "")}/`)) {
      return { error: `Access denied: cannot read '${path}': it lies outside the project folder '${projectFolder}'` };
    }
    return null;
  };
  // Claude Code's session ids are UUIDs; the page passes on nothing else.
  const sessionOf = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
  const result = (send, ch, text) => send(ch, { type: "result", text, cost_usd: 0, turns: 1, is_error: false });

  window.__vexloFakeCommands = {
    async run_claude(args, send) {
      const ch = args.onEvent;
      const run = { ...args, onEvent: null, started: Date.now(), ended: null };
      runs.push(run);
      const word = args.prompt.split(/\s/)[0];
      send(ch, { type: "init", model: "claude-sonnet-4-6", session_id: args.sessionId || sessionOf(runs.length) });
      const finish = (outcome) => {
        run.ended = Date.now();
        return outcome;
      };
      if (word === "slow") {
        send(ch, { type: "text", content: "## **Working** on `it`\n" });
        send(ch, { type: "tool_use", tool: "Bash", input: { command: "sleep 100" }, command: "sleep 100" });
        return finish(await new Promise((resolve) => waitingForStop.set(args.projectId, resolve)));
      }
      await pause(100);
      if (word === "pin") {
        const pieces = ["Saved. <!-- PIN:NO", "TE: remember this | wh", "y -->", " and <!-- PIN:LINK: https://github.com/o/r | repo -", "-> <!-- PIN:NOTE: remember this | why -->"];
        for (const p of pieces) send(ch, { type: "text", content: p });
        result(send, ch, pieces.join(""));
        return finish({ ok: pieces.join("") });
      }
      if (word === "say") {
        // Answers with the rest of the prompt, so a walk can stream any marker it needs.
        const text = args.prompt.slice(4);
        send(ch, { type: "text", content: text });
        result(send, ch, text);
        return finish({ ok: text });
      }
      if (word === "sendfile") {
        const file = args.prompt.split(/\s/)[1];
        const text = `Sending. <!-- SENDFILE: {"path":"${file}","name":"${file.slice(file.lastIndexOf("/") + 1)}"} -->`;
        send(ch, { type: "text", content: text });
        result(send, ch, text);
        return finish({ ok: text });
      }
      if (word === "ask") {
        // Asks for Bash the way the host forwards Claude's permission prompt, then waits for the answer.
        const requestId = `req-${runs.length}`;
        const command = args.prompt.slice(4) || "rm -rf build";
        send(ch, { type: "tool_use", tool: "Bash", input: { command }, command });
        send(ch, { type: "permission_request", requestId, toolName: "Bash", input: { command, description: "Clean" }, toolUseId: `toolu_${requestId}`, summary: command });
        const answer = await new Promise((resolve) => {
          pendingAnswers.set(requestId, { projectId: args.projectId, resolve });
          waitingForStop.set(args.projectId, () => resolve({ behavior: "deny", reason: "stopped" }));
        });
        pendingAnswers.delete(requestId);
        waitingForStop.delete(args.projectId);
        send(ch, { type: "permission_resolved", requestId, behavior: answer.behavior, reason: answer.reason });
        if (answer.reason === "stopped") return finish(window.__pipelineStopOutcome);
        // The walk looks at the answered request before the run ends.
        await new Promise((resolve) => waitingForStop.set(`${args.projectId}:ask`, resolve));
        const text = answer.behavior === "allow" ? `Ran ${command}.` : `Not run: ${answer.message}`;
        send(ch, { type: "text", content: text });
        send(ch, { type: "result", text, cost_usd: 0.0421, turns: 2, is_error: false, totalCostUsd: 0.0421, inputTokens: 12345, outputTokens: 678, cacheReadTokens: 0 });
        return finish({ ok: text });
      }
      if (word === "busy") {
        // Claude Code waits on its API: two retries and a rate limit before the answer.
        send(ch, { type: "retry", attempt: 3, maxRetries: 10, delayMs: 20000, error: "overloaded" });
        send(ch, { type: "rate_limit", status: "allowed", limitType: "five_hour", resetsAt: 0 });
        send(ch, { type: "rate_limit", status: "rejected", limitType: "five_hour", resetsAt: Math.floor(Date.now() / 1000) + 2 * 3600 + 600, utilization: 100 });
        await new Promise((resolve) => waitingForStop.set(`${args.projectId}:busy`, resolve));
        const text = "Done after waiting.";
        send(ch, { type: "text", content: text });
        result(send, ch, text);
        return finish({ ok: text });
      }
      if (word === "fail") {
        send(ch, { type: "result", text: "Reached maximum number of turns", cost_usd: 0, turns: 1, is_error: true });
        return finish({ error: "Reached maximum number of turns" });
      }
      const answer = `Echo: ${args.prompt}`;
      send(ch, { type: "text", content: answer });
      result(send, ch, answer);
      return finish({ ok: answer });
    },
    async answer_permission(args) {
      answerCalls.push({ ...args });
      const waiting = pendingAnswers.get(args.requestId);
      if (!waiting || waiting.projectId !== args.projectId) return { error: "No such permission request" };
      pendingAnswers.delete(args.requestId);
      waiting.resolve({ behavior: args.behavior, reason: "answered", message: args.message || "" });
      return { ok: true };
    },
    // The host admits an answer signed by a paired device; this stand-in takes any signature for one
    // and remembers what it was asked.
    async admit_permission_answer(args) {
      admissionCalls.push({ ...args });
      return { ok: typeof args.signature === "string" ? { act: true, reason: "signed", deviceName: "Pixel 9" } : { act: false, reason: "not-signed" } };
    },
    async stop_claude(args) {
      const resolve = waitingForStop.get(args.projectId);
      if (!resolve) return { ok: false };
      waitingForStop.delete(args.projectId);
      setTimeout(() => resolve(window.__pipelineStopOutcome), 50);
      return { ok: true };
    },
    async write_temp_file(args) {
      calls.write_temp_file.push({ fileName: args.fileName, size: args.data.length });
      return { ok: `/tmp/vexlo-walk/${args.fileName}` };
    },
    async get_file_size(args) {
      calls.get_file_size.push(args.path);
      const refused = outsideFolder(args);
      if (refused) return refused;
      return { ok: args.path.includes("huge") ? 150000000 : 5 };
    },
    async read_file_bytes(args) {
      calls.read_file_bytes.push(args.path);
      const refused = outsideFolder(args);
      if (refused) return refused;
      return { ok: [104, 101, 108, 108, 111] };
    },
  };
})();
