// Run commands for the page-level pipeline walk, added to the fake host: a substitute for Claude Code
// that streams run events chosen by the prompt's first word, and the file commands the pipeline uses.
/* global window */
(function () {
  const runs = [];
  const calls = { read_file_bytes: [], get_file_size: [], write_temp_file: [] };
  const waitingForStop = new Map();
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
      if (word === "fail") {
        send(ch, { type: "result", text: "Reached maximum number of turns", cost_usd: 0, turns: 1, is_error: true });
        return finish({ error: "Reached maximum number of turns" });
      }
      const answer = `Echo: ${args.prompt}`;
      send(ch, { type: "text", content: answer });
      result(send, ch, answer);
      return finish({ ok: answer });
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
