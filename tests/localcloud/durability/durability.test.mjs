// What the local cloud acknowledged, it keeps: acknowledged writes survive a kill -9 of vexlo-cloud,
// and a full disk refuses writes with an error (never an acknowledgement) while reads go on, until the
// disk has room again, with no restart. (A mount cannot turn read-only under a process that has files
// open for writing; database_file_test.cpp covers a database that refuses writes that way.)
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const CLOUD_BIN = process.env.VEXLO_CLOUD_BIN || resolve(here, '../../../build/ci/localcloud/vexlo-cloud');
const kDb = 'projects/vexlo-local/databases/(default)';

const cleanups = [];
after(async () => {
  for (const fn of cleanups.reverse()) await fn();
});

// Reads a child's stdout line by line; next(pattern) resolves with the first later line that matches.
function lines(stream) {
  let buffer = '';
  let all = '';
  const waiting = [];
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    all += chunk;
    buffer += chunk;
    let nl;
    while ((nl = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, nl);
      buffer = buffer.slice(nl + 1);
      const i = waiting.findIndex((w) => w.pattern.test(line));
      if (i >= 0) waiting.splice(i, 1)[0].resolve(line);
    }
  });
  return {
    next: (pattern, ms = 15000) =>
      new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no line like ${pattern} in:\n${all}`)), ms);
        waiting.push({ pattern, resolve: (l) => (clearTimeout(timer), resolve(l)) });
      }),
  };
}

const portOf = (line) => Number(/127\.0\.0\.1:(\d+)/.exec(line)[1]);

function client(port) {
  const base = `http://127.0.0.1:${port}`;
  let token = '';
  const post = async (path, body, contentType = 'text/plain') => {
    const res = await fetch(`${base}${path}`, {
      method: 'POST',
      headers: { 'content-type': contentType, ...(token ? { authorization: `Bearer ${token}` } : {}) },
      body: typeof body === 'string' ? body : JSON.stringify(body),
    });
    return { status: res.status, body: await res.json().catch(() => ({})) };
  };
  return {
    uid: '',
    async signUp(email) {
      const r = await post('/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k', { email, password: 'secret123', returnSecureToken: true }, 'application/json');
      assert.equal(r.status, 200, JSON.stringify(r.body));
      token = r.body.idToken;
      this.uid = r.body.localId;
    },
    useToken(from) {
      token = from.token();
      this.uid = from.uid;
    },
    token: () => token,
    write(id, text) {
      const name = `${kDb}/documents/users/${this.uid}/notes/${id}`;
      return post(`/v1/${kDb}/documents:commit?key=k`, { writes: [{ update: { name, fields: { text: { stringValue: text } } } }] });
    },
    async ids() {
      const r = await post(`/v1/${kDb}/documents/users/${this.uid}:runQuery?key=k`, { structuredQuery: { from: [{ collectionId: 'notes' }] } });
      assert.equal(r.status, 200, JSON.stringify(r.body));
      return r.body.filter((e) => e.document).map((e) => e.document.name.split('/').at(-1)).sort();
    },
    async upload(name, bytes) {
      const res = await fetch(`${base}/v0/b/bucket/o?name=${encodeURIComponent(name)}`, {
        method: 'POST',
        headers: { authorization: `Firebase ${token}`, 'content-type': 'application/octet-stream' },
        body: bytes,
      });
      return { status: res.status, body: await res.json().catch(() => ({})) };
    },
  };
}

test('1,000 acknowledged writes survive a kill -9 right after the last acknowledgement', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'vexlo-durable-'));
  cleanups.push(() => rmSync(dir, { recursive: true, force: true }));
  const start = async () => {
    const child = spawn(CLOUD_BIN, ['--data', dir, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    const port = portOf(await lines(child.stdout).next(/listening on/));
    return { child, port };
  };
  const first = await start();
  const writer = client(first.port);
  await writer.signUp('durable@example.com');
  // Eight clients at once, as the desktop and phones write side by side.
  const acknowledged = [];
  await Promise.all(
    Array.from({ length: 8 }, async (_, w) => {
      for (let i = w; i < 1000; i += 8) {
        const id = `n${String(i).padStart(4, '0')}`;
        const r = await writer.write(id, `note ${i}`);
        assert.equal(r.status, 200, JSON.stringify(r.body));
        acknowledged.push(id);
      }
    }),
  );
  first.child.kill('SIGKILL');
  await new Promise((done) => first.child.once('exit', done));

  const second = await start();
  cleanups.push(() => second.child.kill('SIGKILL'));
  const reader = client(second.port);
  reader.useToken(writer);
  assert.equal(acknowledged.length, 1000);
  assert.deepEqual(await reader.ids(), acknowledged.sort());
});

// unshare -rm gives this test a tmpfs of its own without privileges; where user namespaces are not
// allowed it cannot run.
const canMount = spawnSync('unshare', ['-rm', 'sh', '-c', 'mount -t tmpfs tmpfs "$1"', 'sh', tmpdir()]).status === 0;

test('a full disk refuses writes, keeps serving reads, and recovers without a restart', { skip: !canMount && 'user namespaces are not available here' }, async () => {
  const mnt = mkdtempSync(join(tmpdir(), 'vexlo-tmpfs-'));
  cleanups.push(() => rmSync(mnt, { recursive: true, force: true }));
  const shell = spawn('unshare', ['-rm', join(here, 'tmpfs_cloud.sh'), mnt, CLOUD_BIN, '8m'], { stdio: ['pipe', 'pipe', 'pipe'] });
  let errors = '';
  shell.stderr.on('data', (c) => (errors += c));
  cleanups.push(() => shell.stdin.end());
  const out = lines(shell.stdout);
  const say = (cmd, answer) => {
    shell.stdin.write(`${cmd}\n`);
    return out.next(answer);
  };
  let cloud = client(portOf(await out.next(/listening on/)));
  await cloud.signUp('full@example.com');
  const acknowledged = [];
  const write = async (id, size = 20000) => {
    const r = await cloud.write(id, 'x'.repeat(size));
    if (r.status === 200) acknowledged.push(id);
    return r;
  };
  for (let i = 0; i < 5; i++) assert.equal((await write(`before${i}`)).status, 200);

  await say('fill', /^filled$/);
  // The WAL may still have room for a few: write until the disk says no.
  let refused = null;
  for (let i = 0; i < 200 && !refused; i++) {
    const r = await write(`full${i}`);
    if (r.status !== 200) refused = { id: `full${i}`, ...r };
  }
  assert.ok(refused, 'a write on a full disk is refused');
  assert.equal(refused.status, 429, JSON.stringify(refused.body));
  assert.match(refused.body.error.message, /disk is full.*localcloud\.db/);
  assert.equal(refused.body.error.status, 'RESOURCE_EXHAUSTED');
  assert.deepEqual(await cloud.ids(), [...acknowledged].sort(), 'reads go on, and show exactly what was acknowledged');
  const blob = await cloud.upload(`sendfiles/${cloud.uid}/p/1_a.bin`, new Uint8Array(64 * 1024));
  assert.equal(blob.status, 503, JSON.stringify(blob.body));

  await say('free', /^freed$/);
  assert.equal((await write('after-free')).status, 200, 'room again: writes work without a restart');
  assert.equal((await cloud.upload(`sendfiles/${cloud.uid}/p/1_a.bin`, new Uint8Array(64 * 1024))).status, 200);

  // And what was acknowledged through all of it is there after a kill -9.
  const token = cloud;
  shell.stdin.write('kill\n');
  cloud = client(portOf(await out.next(/listening on/)));
  cloud.useToken(token);
  assert.deepEqual(await cloud.ids(), [...acknowledged].sort());
  assert.match(errors, /disk is full/, 'the server says once why writes fail');
});
