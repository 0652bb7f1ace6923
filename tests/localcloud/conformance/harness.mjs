// Starts what the conformance suite needs (the SDK bundle, vexlo-cloud, a
// loopback page server, Chromium) and stops all of it again.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const uiModules = resolve(here, '../../../ui/node_modules');
const require = createRequire(join(uiModules, 'noop.js'));
const esbuild = require('esbuild');
const { chromium } = require('playwright-core');

export const CLOUD_BIN = process.env.VEXLO_CLOUD_BIN || resolve(here, '../../../build/localcloud/localcloud/vexlo-cloud');
const CHROMIUM = process.env.VEXLO_CHROMIUM || '/usr/bin/chromium';

export async function buildBundle(dir) {
  const outfile = join(dir, 'bundle.js');
  await esbuild.build({
    entryPoints: [join(here, 'page.js')],
    bundle: true,
    format: 'iife',
    outfile,
    nodePaths: [uiModules],
    logLevel: 'error',
  });
  return outfile;
}

export function servePage(bundleFile) {
  const html = '<!doctype html><meta charset="utf-8"><title>conformance</title><script src="/bundle.js"></script>';
  const bundle = readFileSync(bundleFile);
  const server = createServer((req, res) => {
    if (req.url === '/bundle.js') {
      res.writeHead(200, { 'Content-Type': 'text/javascript' });
      res.end(bundle);
    } else {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(html);
    }
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

// Runs vexlo-cloud until stop(); resolves once it prints its port.
export function startCloud({ dataDir, port = 0, origin, extra = [] }) {
  const args = ['--port', String(port), '--data', dataDir, '--allow-origin', origin, ...extra];
  const child = spawn(CLOUD_BIN, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`vexlo-cloud did not start:\n${log}`)), 10000);
    const onData = (chunk) => {
      log += chunk;
      const m = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(log);
      if (m) {
        clearTimeout(timer);
        const port = Number(m[1]);
        ok({
          port,
          log: () => log,
          // The out-of-band code listing needs the hex of the data folder's admin secret.
          adminHeaders: () => ({ Authorization: `Bearer ${readFileSync(join(dataDir, 'admin-secret')).toString('hex')}` }),
          stop: () =>
            new Promise((done) => {
              if (child.exitCode !== null) return done();
              child.once('exit', done);
              child.kill('SIGTERM');
              setTimeout(() => child.kill('SIGKILL'), 5000).unref();
            }),
        });
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', (c) => (log += c));
    child.once('exit', (code) => fail(new Error(`vexlo-cloud exited with ${code}:\n${log}`)));
  });
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

export function tempDir(prefix) {
  return mkdtempSync(join(tmpdir(), prefix));
}

export function removeDir(dir) {
  rmSync(dir, { recursive: true, force: true });
}

export { writeFileSync };
