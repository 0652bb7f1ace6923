// playwright-core and its bundled WebSocket library, from the page's
// node_modules (pinned to 1.63.0: the last release that drives Chromium 102).
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

const uiRequire = createRequire(path.join(repoRoot, 'ui', 'package.json'));

export const { chromium } = uiRequire('playwright-core');
export const { ws: WebSocket, wsServer: WebSocketServer } = uiRequire('playwright-core/lib/utilsBundle');
