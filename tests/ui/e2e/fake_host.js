// Stands in for the host's qwebchannel.js in page-level tests: a QWebChannel whose bridge object answers
// the commands the page uses at start-up and records every call in window.__vexloHostCalls.
/* global window */
(function () {
  const config = window.__VEXLO_FAKE_HOST__ || {};
  const calls = [];
  window.__vexloHostCalls = calls;
  // The trust commands over memory: devices paired here; every project served; phone messages admitted as
  // a host with signatures switched off would (a page walk's subject is the page, the host has its own tests).
  const paired = [];
  const listeners = { channelMessage: [], callFinished: [] };
  const signal = (name) => ({ connect: (fn) => listeners[name].push(fn) });
  const emit = (name, a, b) => listeners[name].forEach((fn) => fn(a, b));

  function answer(name, args) {
    switch (name) {
      case "app_config":
        return { ok: { version: config.version, platform: "linux", cloud: config.cloud } };
      case "check_claude":
        return { ok: { installed: config.claudeInstalled !== false, path: "/home/test/.local/bin/claude" } };
      case "check_claude_auth":
        return { ok: { authenticated: config.claudeAuthenticated !== false, method: "subscription" } };
      case "get_api_key":
        return { ok: null };
      case "get_or_create_desktop_id":
        return { ok: config.desktopId || args.fallbackId };
      case "ensure_claude_settings":
      case "shell_open":
      case "dialog_open":
      case "updater_check":
        return { ok: null };
      case "get_system_info":
        return config.systemInfo ? { ok: config.systemInfo } : { error: "Unknown command: " + name };
      case "get_usage":
        return config.usage ? { ok: config.usage } : { error: "Unknown command: " + name };
      case "describe_device_key":
        return { ok: { keyId: `key-${args.publicKey.slice(-12)}`, fingerprint: args.publicKey.slice(-16, -12) } };
      case "pair_device": {
        const device = { id: args.id, name: args.name, os: args.os || "unknown", publicKey: args.publicKey, keyId: `key-${args.publicKey.slice(-12)}`, fingerprint: "FAKE", pairedAt: Date.now() };
        paired.push(device);
        return { ok: device };
      }
      case "list_paired_devices":
        return { ok: paired.slice() };
      case "remove_paired_device": {
        const at = paired.findIndex((d) => d.id === args.id);
        if (at >= 0) paired.splice(at, 1);
        return { ok: at >= 0 };
      }
      case "admit_device_message":
        return { ok: config.admission || { run: true, reason: "unsigned-allowed" } };
      case "get_signature_requirement":
        return { ok: { required: false } };
      case "is_project_adopted":
        return { ok: true };
      case "adopt_project":
        return { ok: null };
      case "run_claude":
        // A run that answers at once with its prompt, so a walk can see which prompt ran.
        return { ok: "Answer to: " + args.prompt };
      default:
        return { error: "Unknown command: " + name };
    }
  }

  const bridge = {
    channelMessage: signal("channelMessage"),
    callFinished: signal("callFinished"),
    invoke(callId, name, argsJson) {
      const args = JSON.parse(argsJson);
      calls.push({ name, args });
      // A suite may add commands (window.__vexloFakeCommands[name](args, send) resolving to an outcome);
      // `send(channel, message)` streams on an event channel argument before the outcome.
      const extra = window.__vexloFakeCommands && window.__vexloFakeCommands[name];
      if (extra) {
        const send = (channel, message) => emit("channelMessage", channel.__channel, JSON.stringify(message));
        Promise.resolve(extra(args, send)).then(
          (outcome) => emit("callFinished", callId, JSON.stringify(outcome)),
          (err) => emit("callFinished", callId, JSON.stringify({ error: String(err) })),
        );
        return;
      }
      setTimeout(() => emit("callFinished", callId, JSON.stringify(answer(name, args))), 0);
    },
  };
  window.qt = { webChannelTransport: {} };
  window.QWebChannel = function (_transport, ready) {
    setTimeout(() => ready({ objects: { vexloBridge: bridge } }), 0);
  };
})();
