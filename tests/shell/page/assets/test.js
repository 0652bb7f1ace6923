// Test page for the shell: a minimal page-side bridge wrapper (promises for
// results, callbacks for event channels) and a record of CSP violations.
'use strict';

window.cspViolations = [];
document.addEventListener('securitypolicyviolation', (e) => {
  window.cspViolations.push({ directive: e.violatedDirective, blocked: e.blockedURI });
});

// The policy has no 'unsafe-eval': this must be refused.
window.evalOutcome = 'ran';
try {
  // eslint-disable-next-line no-eval
  eval('1');
} catch (error) {
  window.evalOutcome = error.name;
}

(function () {
  let nextCall = 1;
  let nextChannel = 1;
  const pending = new Map(); // callId -> {resolve, reject, channels}
  const channels = new Map(); // channelId -> handler

  const ready = new Promise((resolve) => {
    new QWebChannel(qt.webChannelTransport, (channel) => {
      const bridge = channel.objects.vexloBridge;
      bridge.channelMessage.connect((id, json) => {
        const handler = channels.get(id);
        if (handler) handler(JSON.parse(json));
      });
      window.hostEvents = [];
      bridge.hostEvent.connect((name, json) => {
        window.hostEvents.push({ name, payload: JSON.parse(json) });
        document.getElementById('host-events').textContent = String(window.hostEvents.length);
      });
      bridge.callFinished.connect((id, json) => {
        const call = pending.get(id);
        if (!call) return;
        pending.delete(id);
        for (const c of call.channels) channels.delete(c);
        const outcome = JSON.parse(json);
        if ('error' in outcome) call.reject(outcome.error);
        else call.resolve(outcome.ok);
      });
      resolve(bridge);
    });
  });

  window.vexloTest = {
    async invoke(name, args = {}) {
      const bridge = await ready;
      const callId = nextCall++;
      const used = [];
      const wire = {};
      for (const [key, value] of Object.entries(args)) {
        if (typeof value === 'function') {
          const id = nextChannel++;
          channels.set(id, value);
          used.push(id);
          wire[key] = { __channel: id };
        } else {
          wire[key] = value;
        }
      }
      return new Promise((resolve, reject) => {
        pending.set(callId, { resolve, reject, channels: used });
        bridge.invoke(callId, name, JSON.stringify(wire));
      });
    },
  };

  const domReady = new Promise((resolve) => {
    if (document.readyState !== 'loading') resolve();
    else document.addEventListener('DOMContentLoaded', () => resolve());
  });
  Promise.all([ready, domReady]).then(() => {
    document.getElementById('status').textContent = 'ready';
  });
})();
