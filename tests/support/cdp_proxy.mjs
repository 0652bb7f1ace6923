// A DevTools-protocol proxy between Playwright and Qt WebEngine. Playwright's
// connectOverCDP calls Browser.setDownloadBehavior, which Qt's browser target
// rejects ("Browser context management is not supported"); the proxy answers
// that one method with an empty result and forwards everything else as is.
import http from 'node:http';

import { WebSocket, WebSocketServer } from './playwright.mjs';

const ANSWERED_LOCALLY = new Set(['Browser.setDownloadBehavior']);

async function fetchJson(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
  return response.json();
}

// Starts the proxy on 127.0.0.1 in front of the DevTools port `targetPort`.
// Returns { port, endpoint, close() }; pass `endpoint` to connectOverCDP.
export async function startCdpProxy(targetPort) {
  const target = `127.0.0.1:${targetPort}`;
  const sockets = new Set();
  let port = 0;

  const server = http.createServer(async (req, res) => {
    try {
      const body = await fetchJson(`http://${target}${req.url}`);
      // Point Playwright at the proxy instead of at the engine.
      const rewrite = (entry) => {
        if (entry && typeof entry.webSocketDebuggerUrl === 'string') {
          entry.webSocketDebuggerUrl = entry.webSocketDebuggerUrl.replace(target, `127.0.0.1:${port}`);
        }
        return entry;
      };
      const out = Array.isArray(body) ? body.map(rewrite) : rewrite(body);
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify(out));
    } catch (error) {
      res.writeHead(502);
      res.end(String(error));
    }
  });

  const wss = new WebSocketServer({ noServer: true, maxPayload: 256 * 1024 * 1024 });
  server.on('upgrade', (req, socket, head) => {
    const upstream = new WebSocket(`ws://${target}${req.url}`, { maxPayload: 256 * 1024 * 1024 });
    const early = [];
    upstream.on('error', () => socket.destroy());
    wss.handleUpgrade(req, socket, head, (client) => {
      sockets.add(client);
      sockets.add(upstream);
      const toUpstream = (data) => {
        if (upstream.readyState === WebSocket.OPEN) upstream.send(data);
        else early.push(data);
      };
      upstream.on('open', () => {
        for (const data of early.splice(0)) upstream.send(data);
      });
      client.on('message', (data) => {
        const text = data.toString();
        let message;
        try {
          message = JSON.parse(text);
        } catch {
          toUpstream(text);
          return;
        }
        if (ANSWERED_LOCALLY.has(message.method)) {
          const reply = { id: message.id, result: {} };
          if (message.sessionId) reply.sessionId = message.sessionId;
          client.send(JSON.stringify(reply));
          return;
        }
        toUpstream(text);
      });
      upstream.on('message', (data) => {
        if (client.readyState === WebSocket.OPEN) client.send(data.toString());
      });
      client.on('close', () => upstream.close());
      upstream.on('close', () => client.close());
      upstream.on('error', () => client.close());
      client.on('error', () => upstream.close());
    });
  });

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  port = server.address().port;

  return {
    port,
    endpoint: `http://127.0.0.1:${port}`,
    async close() {
      for (const s of sockets) s.terminate?.();
      wss.close();
      await new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
