// The real Firebase web SDK in Chromium against vexlo-cloud: two browser
// contexts act as two clients of one server.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { buildBundle, launchBrowser, removeDir, servePage, startCloud, tempDir } from './harness.mjs';

let work, dataDir, pageServer, origin, cloud, browser;
const contexts = [];
let seq = 0;
const unique = (p) => `${p}${Date.now().toString(36)}${(seq++).toString(36)}`;

async function openClient(opts = {}) {
  const context = await browser.newContext();
  contexts.push(context);
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('[page]', e.message));
  await page.goto(`${origin}/`);
  await page.evaluate(([port, o]) => window.setup(port, o), [cloud.port, opts]);
  return page;
}

async function signUp(page, email = `${unique('u')}@example.com`, password = 'secret123') {
  return page.evaluate(
    async ([e, p]) => (await F.createUserWithEmailAndPassword(auth, e, p)).user.uid,
    [email, password],
  );
}

async function waitEvents(page, name, count) {
  await page.waitForFunction(([n, k]) => (window.events[n]?.length ?? 0) >= k, [name, count], { timeout: 15000 });
  return page.evaluate((n) => window.events[n], name);
}

async function errorCode(page, fn, arg) {
  return page.evaluate(
    async ([src, a]) => {
      try {
        await eval(src)(a);
        return 'ok';
      } catch (e) {
        return e.code;
      }
    },
    [fn.toString(), arg],
  );
}

before(async () => {
  work = tempDir('vexlo-conformance-');
  dataDir = `${work}/data`;
  pageServer = await servePage(await buildBundle(work));
  origin = `http://127.0.0.1:${pageServer.address().port}`;
  cloud = await startCloud({ dataDir, origin });
  browser = await launchBrowser();
});

after(async () => {
  for (const c of contexts) await c.close().catch(() => {});
  await browser?.close().catch(() => {});
  await cloud?.stop();
  await new Promise((ok) => (pageServer ? pageServer.close(ok) : ok()));
  removeDir(work);
});

describe('auth', () => {
  test('sign up, sign out, sign in, wrong password, token refresh', async () => {
    const page = await openClient();
    const email = `${unique('auth')}@example.com`;
    const uid = await signUp(page, email);
    const result = await page.evaluate(
      async ([e]) => {
        const before = auth.currentUser.emailVerified;
        const fresh = await auth.currentUser.getIdToken(true);
        await F.signOut(auth);
        const signedIn = await F.signInWithEmailAndPassword(auth, e, 'secret123');
        let wrong = 'ok';
        try {
          await F.signInWithEmailAndPassword(auth, e, 'nope-nope');
        } catch (err) {
          wrong = err.code;
        }
        let dup = 'ok';
        try {
          await F.createUserWithEmailAndPassword(auth, e, 'secret123');
        } catch (err) {
          dup = err.code;
        }
        return { before, fresh: fresh.length > 20, uid: signedIn.user.uid, email: signedIn.user.email, wrong, dup };
      },
      [email],
    );
    assert.deepEqual(result, {
      before: false,
      fresh: true,
      uid,
      email,
      wrong: 'auth/invalid-credential',
      dup: 'auth/email-already-in-use',
    });
  });

  test('e-mail verification and password reset through the oobCodes listing', async () => {
    const page = await openClient();
    const email = `${unique('verify')}@example.com`;
    await signUp(page, email);
    await page.evaluate(() => F.sendEmailVerification(auth.currentUser, { url: 'https://example.com/auth/action' }));
    const listing = `http://127.0.0.1:${cloud.port}/emulator/v1/projects/vexlo-local/oobCodes`;
    const codes = async (type) => {
      const res = await fetch(listing, { headers: cloud.adminHeaders() });
      const body = await res.json();
      return body.oobCodes.filter((c) => c.email === email && c.requestType === type);
    };
    // Without the host's secret the codes are neither listed nor printed.
    assert.equal((await fetch(listing)).status, 403);
    assert.equal((await fetch(listing, { headers: { Authorization: 'Bearer owner' } })).status, 403);
    const [verify] = await codes('VERIFY_EMAIL');
    assert.match(verify.oobLink, /mode=verifyEmail/);
    assert.match(verify.oobLink, /continueUrl=https%3A%2F%2Fexample.com%2Fauth%2Faction/);
    assert.doesNotMatch(cloud.log(), new RegExp(verify.oobCode));
    const verified = await page.evaluate(async (code) => {
      await F.applyActionCode(auth, code);
      await auth.currentUser.reload();
      return auth.currentUser.emailVerified;
    }, verify.oobCode);
    assert.equal(verified, true);

    await page.evaluate((e) => F.sendPasswordResetEmail(auth, e), email);
    const [reset] = await codes('PASSWORD_RESET');
    const signedIn = await page.evaluate(
      async ([code, e]) => {
        await F.confirmPasswordReset(auth, code, 'brand-new-pw');
        await F.signOut(auth);
        return (await F.signInWithEmailAndPassword(auth, e, 'brand-new-pw')).user.email;
      },
      [reset.oobCode, email],
    );
    assert.equal(signedIn, email);
    // A code works once.
    const again = await page.evaluate(
      (code) => F.confirmPasswordReset(auth, code, 'other-pw-1').then(() => 'ok', (e) => e.code),
      reset.oobCode,
    );
    assert.equal(again, 'auth/invalid-action-code');
  });
});

describe('firestore', () => {
  test('reads, writes, update masks, transforms and non-ASCII text', async () => {
    const page = await openClient();
    await signUp(page);
    const out = await page.evaluate(async () => {
      const uid = auth.currentUser.uid;
      const ref = F.doc(db, 'users', uid, 'settings', 'desktop');
      await F.setDoc(ref, { claude: { model: 'm1', maxTurns: 3 }, tags: ['a'], text: '한국語 😀 ✓' });
      await F.setDoc(ref, { ui: { fontSize: 'large' } }, { merge: true });
      await F.updateDoc(ref, {
        'claude.model': 'm2',
        'claude.maxTurns': F.deleteField(),
        tags: F.arrayUnion('b', 'a'),
        updatedAt: F.serverTimestamp(),
      });
      await F.updateDoc(ref, { tags: F.arrayRemove('a') });
      const snap = await F.getDoc(ref);
      const added = await F.addDoc(F.collection(db, 'users', uid, 'alerts'), { enabled: true });
      const missing = await F.getDoc(F.doc(db, 'users', uid, 'alerts', 'nope'));
      let notFound = 'ok';
      try {
        await F.updateDoc(F.doc(db, 'users', uid, 'alerts', 'nope'), { x: 1 });
      } catch (e) {
        notFound = e.code;
      }
      await F.deleteDoc(added);
      const gone = await F.getDoc(added);
      const d = snap.data();
      return {
        claude: d.claude,
        ui: d.ui,
        tags: d.tags,
        text: d.text,
        hasTime: d.updatedAt.toMillis() > 0,
        missing: missing.exists(),
        notFound,
        gone: gone.exists(),
        addedId: added.id.length,
      };
    });
    assert.deepEqual(out, {
      claude: { model: 'm2' },
      ui: { fontSize: 'large' },
      tags: ['b'],
      text: '한국語 😀 ✓',
      hasTime: true,
      missing: false,
      notFound: 'not-found',
      gone: false,
      addedId: 20,
    });
  });

  test('queries: filters, composites, ordering and limits', async () => {
    const page = await openClient();
    await signUp(page);
    const out = await page.evaluate(async () => {
      const uid = auth.currentUser.uid;
      const col = F.collection(db, 'users', uid, 'items');
      const rows = [
        ['a', { n: 1, tags: ['x'], kind: 'p', at: new Date(1000) }],
        ['b', { n: 2, tags: ['y'], kind: 'q', at: new Date(2000) }],
        ['c', { n: 3, tags: ['x', 'y'], kind: 'p', at: new Date(3000) }],
        ['d', { n: 4.5, tags: [], kind: 'r', at: new Date(4000) }],
        ['e', { kind: 'p' }],
      ];
      const batch = F.writeBatch(db);
      for (const [id, data] of rows) batch.set(F.doc(col, id), data);
      await batch.commit();
      const ids = async (...c) => (await F.getDocs(F.query(col, ...c))).docs.map((d) => d.id);
      return {
        eq: await ids(F.where('kind', '==', 'p')),
        le: await ids(F.where('at', '<=', F.Timestamp.fromMillis(2000))),
        contains: await ids(F.where('tags', 'array-contains', 'x')),
        in: await ids(F.where('kind', 'in', ['q', 'r'])),
        ne: await ids(F.where('kind', '!=', 'p')),
        or: await ids(F.or(F.where('n', '==', 1), F.where('kind', '==', 'r'))),
        and: await ids(F.and(F.where('kind', '==', 'p'), F.where('n', '>', 1))),
        desc: await ids(F.orderBy('n', 'desc'), F.limit(3)),
        last: await ids(F.orderBy('n'), F.limitToLast(2)),
        after: await ids(F.orderBy('n'), F.startAfter(2)),
        mixed: await ids(F.where('n', '>=', 2), F.where('n', '<', 4)),
      };
    });
    assert.deepEqual(out, {
      eq: ['a', 'c', 'e'],
      le: ['a', 'b'],
      contains: ['a', 'c'],
      in: ['b', 'd'],
      ne: ['b', 'd'],
      or: ['a', 'd'],
      and: ['c'],
      desc: ['d', 'c', 'b'],
      last: ['c', 'd'],
      after: ['c', 'd'],
      mixed: ['b', 'c'],
    });
  });

  test('a batch is atomic and a transaction commits through the unary calls', async () => {
    const page = await openClient();
    await signUp(page);
    const out = await page.evaluate(async () => {
      const uid = auth.currentUser.uid;
      const a = F.doc(db, 'users', uid, 'pins', 'a');
      await F.setDoc(a, { v: 1 });
      let code = 'ok';
      try {
        const b = F.writeBatch(db);
        b.update(a, { v: 2 });
        b.update(F.doc(db, 'users', uid, 'pins', 'missing'), { v: 2 });
        await b.commit();
      } catch (e) {
        code = e.code;
      }
      const afterFailed = (await F.getDoc(a)).data().v;
      const counted = await F.runTransaction(db, async (tx) => {
        const s = await tx.get(a);
        tx.update(a, { v: s.data().v + 10 });
        return s.data().v;
      });
      return { code, afterFailed, counted, final: (await F.getDoc(a)).data().v };
    });
    assert.deepEqual(out, { code: 'not-found', afterFailed: 1, counted: 1, final: 11 });
  });
});

describe('listeners', () => {
  let owner, member, projectId, ownerUid, memberUid;
  const ownerEmail = `${unique('owner')}@example.com`;

  before(async () => {
    owner = await openClient();
    member = await openClient();
    ownerUid = await signUp(owner, ownerEmail);
    memberUid = await signUp(member);
    projectId = unique('proj');
    const code = unique('CODE');
    // The team as the desktop builds it: the owner alone, an invite, the member's request with the code,
    // and the owner's approval that admits the member in one batch, naming the request.
    await owner.evaluate(
      async ([p, c]) => {
        const uid = auth.currentUser.uid;
        await F.setDoc(F.doc(db, 'projects', p), {
          userId: uid,
          name: 'Team',
          teamMode: true,
          teamOwnerUid: uid,
          members: [uid],
          memberNames: {},
          inviteCode: c,
        });
        await F.setDoc(F.doc(db, 'teamInvites', c), { projectId: p, ownerUid: uid, type: 'link', createdAt: F.serverTimestamp() });
      },
      [projectId, code],
    );
    const requestId = await member.evaluate(
      async ([p, c]) =>
        (
          await F.addDoc(F.collection(db, 'teamJoinRequests'), {
            projectId: p,
            requesterUid: auth.currentUser.uid,
            requesterName: 'M',
            requesterEmail: 'm@example.com',
            status: 'pending',
            inviteCode: c,
          })
        ).id,
      [projectId, code],
    );
    const admit = (fields) =>
      owner.evaluate(
        async ([p, r, m, f]) => {
          try {
            const batch = F.writeBatch(db);
            batch.update(F.doc(db, 'teamJoinRequests', r), { status: 'approved' });
            batch.update(F.doc(db, 'projects', p), { members: F.arrayUnion(m), [`memberNames.${m}`]: 'M', ...f });
            await batch.commit();
            return 'ok';
          } catch (e) {
            return e.code;
          }
        },
        [projectId, requestId, memberUid, fields],
      );
    assert.equal(await admit({}), 'permission-denied', 'a member is admitted only by the request the write names');
    assert.equal(await admit({ joinRequestId: requestId }), 'ok');
  });

  test('own write appears at once without its server time, then with it', async () => {
    await owner.evaluate(
      (p) => window.record('own', F.query(F.collection(db, 'projects', p, 'messages'), F.orderBy('time', 'desc'), F.limit(50))),
      projectId,
    );
    await waitEvents(owner, 'own', 1);
    await owner.evaluate(async (p) => {
      const ref = F.doc(F.collection(db, 'projects', p, 'messages'));
      window.ownWrite = F.setDoc(ref, { role: 'user', text: 'hi', time: F.serverTimestamp() });
    }, projectId);
    await owner.evaluate(() => window.ownWrite);
    const events = await waitEvents(owner, 'own', 3);
    const [, local, settled] = events;
    assert.deepEqual(
      local.changes.map((c) => [c.type, c.data.time]),
      [['added', null]],
    );
    assert.equal(local.pending, true);
    assert.deepEqual(settled.changes.map((c) => c.type), ['modified']);
    assert.equal(settled.pending, false);
    assert.ok(settled.changes[0].data.time > Date.now() - 60000);
  });

  test("another client's add, update and delete reach the listener as typed changes", async () => {
    await owner.evaluate((p) => window.record('team', F.collection(db, 'projects', p, 'messages')), projectId);
    const base = (await waitEvents(owner, 'team', 1)).length;
    const id = await member.evaluate(async ([p, uid]) => {
      const ref = await F.addDoc(F.collection(db, 'projects', p, 'messages'), {
        role: 'user',
        text: '안녕 👋',
        senderUid: uid,
        readBy: [uid],
        time: F.serverTimestamp(),
      });
      return ref.id;
    }, [projectId, memberUid]);
    const events = await waitEvents(owner, 'team', base + 1);
    assert.deepEqual(events.at(-1).changes.map((c) => [c.type, c.id, c.data.text]), [['added', id, '안녕 👋']]);
    await owner.evaluate(([p, i]) => F.updateDoc(F.doc(db, 'projects', p, 'messages', i), { text: 'edited' }), [projectId, id]);
    await owner.waitForFunction(
      (i) => window.events.team.some((e) => e.changes.some((c) => c.type === 'modified' && c.data.text === 'edited')),
      id,
      { timeout: 15000 },
    );
    await member.evaluate(
      ([p, i, uid]) => F.updateDoc(F.doc(db, 'projects', p, 'messages', i), { readBy: F.arrayUnion(uid) }),
      [projectId, id, memberUid],
    );
    await owner.evaluate(([p, i]) => F.deleteDoc(F.doc(db, 'projects', p, 'messages', i)), [projectId, id]);
    await owner.waitForFunction(
      (i) => window.events.team.some((e) => e.changes.some((c) => c.type === 'removed' && c.id === i)),
      id,
      { timeout: 15000 },
    );
    const all = await owner.evaluate(() => window.events.team);
    const types = all.flatMap((e) => e.changes.filter((c) => c.id === id).map((c) => c.type));
    assert.deepEqual(types.filter((t, i) => t !== types[i - 1]), ['added', 'modified', 'removed']);
  });

  test('a limit query stays full after deletes made by another client', async () => {
    const col = ['users', ownerUid, 'history'];
    await owner.evaluate(async (c) => {
      const batch = F.writeBatch(db);
      for (let i = 0; i < 5; i++) batch.set(F.doc(db, ...c, `h${i}`), { n: i });
      await batch.commit();
      window.record('limit', F.query(F.collection(db, ...c), F.orderBy('n'), F.limit(3)));
    }, col);
    await owner.waitForFunction(() => window.events.limit?.at(-1)?.ids.join() === 'h0,h1,h2', null, { timeout: 15000 });
    // The owner's other device deletes, so the listener learns of it only from the server.
    const twin = await openClient();
    await twin.evaluate(([e]) => F.signInWithEmailAndPassword(auth, e, 'secret123'), [ownerEmail]);
    await twin.evaluate(async (c) => {
      await F.deleteDoc(F.doc(db, ...c, 'h0'));
      await F.deleteDoc(F.doc(db, ...c, 'h2'));
    }, col);
    await owner.waitForFunction(() => window.events.limit.at(-1).ids.join() === 'h1,h3,h4', null, { timeout: 15000 });
    const changes = await owner.evaluate(() => window.events.limit.slice(1).flatMap((e) => e.changes.map((c) => `${c.type}:${c.id}`)));
    assert.deepEqual(changes.sort(), ['added:h3', 'added:h4', 'removed:h0', 'removed:h2']);
  });

  test('a document that stops matching leaves the query without being deleted', async () => {
    const col = ['users', ownerUid, 'schedules'];
    await owner.evaluate(async (c) => {
      await F.setDoc(F.doc(db, ...c, 's1'), { status: 'pending' });
      await F.setDoc(F.doc(db, ...c, 's2'), { status: 'pending' });
      window.record('match', F.query(F.collection(db, ...c), F.where('status', '==', 'pending')));
    }, col);
    await owner.waitForFunction(() => window.events.match?.at(-1)?.ids.join() === 's1,s2', null, { timeout: 15000 });
    const twin = await openClient();
    await twin.evaluate(([e]) => F.signInWithEmailAndPassword(auth, e, 'secret123'), [ownerEmail]);
    await twin.evaluate((c) => F.updateDoc(F.doc(db, ...c, 's1'), { status: 'executed' }), col);
    await owner.waitForFunction(() => window.events.match.at(-1).ids.join() === 's2', null, { timeout: 15000 });
    const last = await owner.evaluate(() => window.events.match.at(-1).changes);
    assert.deepEqual(last.map((c) => [c.type, c.id]), [['removed', 's1']]);
    const stillThere = await owner.evaluate((c) => F.getDoc(F.doc(db, ...c, 's1')).then((s) => s.data().status), col);
    assert.equal(stillThere, 'executed');
  });

  test('permission denied on reads, writes and listeners', async () => {
    const codes = await member.evaluate(async ([owner, p]) => {
      const attempt = async (fn) => {
        try {
          await fn();
          return 'ok';
        } catch (e) {
          return e.code;
        }
      };
      return {
        readOther: await attempt(() => F.getDoc(F.doc(db, 'users', owner, 'settings', 'desktop'))),
        writeOther: await attempt(() => F.setDoc(F.doc(db, 'users', owner, 'settings', 'desktop'), { x: 1 })),
        forgeSender: await attempt(() =>
          F.addDoc(F.collection(db, 'projects', p, 'messages'), { role: 'user', text: 'x', senderUid: owner, time: F.serverTimestamp() }),
        ),
        memberAssistant: await attempt(() =>
          F.addDoc(F.collection(db, 'projects', p, 'messages'), { role: 'assistant', text: 'x', time: F.serverTimestamp() }),
        ),
        memberSystem: await attempt(() =>
          F.addDoc(F.collection(db, 'projects', p, 'messages'), {
            role: 'system',
            text: 'x',
            senderUid: auth.currentUser.uid,
            time: F.serverTimestamp(),
          }),
        ),
        datedAhead: await attempt(() =>
          F.addDoc(F.collection(db, 'projects', p, 'messages'), {
            role: 'user',
            text: 'x',
            senderUid: auth.currentUser.uid,
            time: F.Timestamp.fromDate(new Date('9999-12-31T00:00:00Z')),
          }),
        ),
        movePath: await attempt(() => F.updateDoc(F.doc(db, 'projects', p), { path: '/etc' })),
        allProjects: await attempt(() => F.getDocs(F.collection(db, 'projects'))),
        ownProjects: await attempt(() => F.getDocs(F.query(F.collection(db, 'projects'), F.where('members', 'array-contains', auth.currentUser.uid)))),
        pins: await attempt(() => F.setDoc(F.doc(db, 'projects', p, 'pins', 'x'), { type: 'NOTE' })),
        readPins: await attempt(() => F.getDocs(F.collection(db, 'projects', p, 'pins'))),
      };
    }, [ownerUid, projectId]);
    assert.deepEqual(codes, {
      readOther: 'permission-denied',
      writeOther: 'permission-denied',
      forgeSender: 'permission-denied',
      memberAssistant: 'permission-denied',
      memberSystem: 'permission-denied',
      datedAhead: 'permission-denied',
      movePath: 'permission-denied',
      allProjects: 'permission-denied',
      ownProjects: 'ok',
      pins: 'permission-denied',
      readPins: 'ok',
    });
    await member.evaluate((o) => window.record('denied', F.collection(db, 'users', o, 'desktops')), ownerUid);
    await member.waitForFunction(() => window.errors.denied === 'permission-denied', null, { timeout: 15000 });
  });

  test('a member who leaves loses the listener', async () => {
    await member.evaluate((p) => window.record('leaving', F.collection(db, 'projects', p, 'messages')), projectId);
    await waitEvents(member, 'leaving', 1);
    await member.evaluate(
      ([p, uid]) => F.updateDoc(F.doc(db, 'projects', p), { members: F.arrayRemove(uid), [`memberNames.${uid}`]: F.deleteField() }),
      [projectId, memberUid],
    );
    await member.waitForFunction(() => window.errors.leaving === 'permission-denied', null, { timeout: 15000 });
  });

  test('reconnect after disableNetwork and enableNetwork', async () => {
    await owner.evaluate((u) => window.record('net', F.doc(db, 'users', u, 'state', 'n')), ownerUid);
    await waitEvents(owner, 'net', 1);
    await owner.evaluate(() => F.disableNetwork(db));
    const twin = await openClient();
    await twin.evaluate(([e]) => F.signInWithEmailAndPassword(auth, e, 'secret123'), [ownerEmail]);
    await twin.evaluate((u) => F.setDoc(F.doc(db, 'users', u, 'state', 'n'), { v: 7 }), ownerUid);
    await owner.evaluate(() => F.enableNetwork(db));
    await owner.waitForFunction(() => window.events.net.at(-1).data?.v === 7, null, { timeout: 15000 });
  });
});

describe('long polling', () => {
  test('listen and write over the long-polling back channel', async () => {
    const a = await openClient({ longPolling: true });
    const b = await openClient({ longPolling: true });
    const email = `${unique('lp')}@example.com`;
    const uid = await signUp(a, email);
    await b.evaluate((e) => F.signInWithEmailAndPassword(auth, e, 'secret123'), email);
    await a.evaluate((u) => window.record('lp', F.collection(db, 'users', u, 'alertMessages')), uid);
    await waitEvents(a, 'lp', 1);
    for (let i = 0; i < 3; i++) {
      await b.evaluate(([u, n]) => F.addDoc(F.collection(db, 'users', u, 'alertMessages'), { n, text: 'ü' }), [uid, i]);
    }
    await a.waitForFunction(() => window.events.lp.at(-1).ids.length === 3, null, { timeout: 20000 });
  });
});

describe('storage', () => {
  test('upload, download, download URL without auth, delete, and refusals', async () => {
    const a = await openClient();
    const b = await openClient();
    const uid = await signUp(a);
    await signUp(b);
    const out = await a.evaluate(async (u) => {
      const ref = F.ref(st, `sendfiles/${u}/p1/123_a.txt`);
      const meta = await F.uploadBytes(ref, new TextEncoder().encode('héllo 😀'), { contentType: 'text/plain' });
      const bytes = new TextDecoder().decode(await F.getBytes(ref));
      // A size limit goes out as a Range request (bytes 0-4); the SDK keeps the first four.
      const head = new TextDecoder().decode(await F.getBytes(ref, 4));
      const url = await F.getDownloadURL(ref);
      const response = await fetch(url);
      const viaUrl = await response.text();
      const ranged = await fetch(url, { headers: { Range: 'bytes=7-' } });
      const tail = { status: ranged.status, range: ranged.headers.get('Content-Range'), text: await ranged.text() };
      await F.deleteObject(ref);
      let afterDelete = 'ok';
      try {
        await F.getBytes(ref);
      } catch (e) {
        afterDelete = e.code;
      }
      return { size: meta.metadata.size, type: meta.metadata.contentType, bytes, head, viaUrl, tail, afterDelete };
    }, uid);
    assert.deepEqual(out, {
      size: 11,
      type: 'text/plain',
      bytes: 'héllo 😀',
      head: 'hél',
      viaUrl: 'héllo 😀',
      tail: { status: 206, range: 'bytes 7-10/11', text: '😀' },
      afterDelete: 'storage/object-not-found',
    });
    const refused = await b.evaluate(async (u) => {
      try {
        await F.uploadBytes(F.ref(st, `builds/${u}/p/debug.apk`), new Uint8Array([1, 2]));
        return 'ok';
      } catch (e) {
        return e.code;
      }
    }, uid);
    assert.equal(refused, 'storage/unauthorized');
  });

  test('listAll walks the own folder; an object past its expireAt is refused, by sign-in and by address', async () => {
    const a = await openClient();
    const uid = await signUp(a);
    const out = await a.evaluate(async (u) => {
      const put = (path, expireAt) =>
        F.uploadBytes(F.ref(st, path), new TextEncoder().encode('x'), {
          contentType: 'text/plain',
          ...(expireAt ? { customMetadata: { expireAt } } : {}),
        });
      const past = F.ref(st, `sendfiles/${u}/p1/1_past.txt`);
      await put(`sendfiles/${u}/p1/1_past.txt`, '2001-01-01T00:00:00.000Z');
      await put(`sendfiles/${u}/p1/2_later.txt`, new Date(Date.now() + 3600000).toISOString());
      await put(`sendfiles/${u}/p2/3_none.txt`);
      const url = await F.getDownloadURL(past);
      const viaUrl = (await fetch(url)).status;
      let signedIn = 'ok';
      try {
        await F.getBytes(past);
      } catch (e) {
        signedIn = e.code;
      }
      const top = await F.listAll(F.ref(st, `sendfiles/${u}`));
      const inner = await F.listAll(F.ref(st, `sendfiles/${u}/p1`));
      let others = 'ok';
      try {
        await F.listAll(F.ref(st, 'sendfiles'));
      } catch (e) {
        others = e.code;
      }
      return {
        viaUrl,
        signedIn,
        later: new TextDecoder().decode(await F.getBytes(F.ref(st, `sendfiles/${u}/p1/2_later.txt`))),
        prefixes: top.prefixes.map((r) => r.name),
        items: inner.items.map((r) => r.name),
        others,
      };
    }, uid);
    assert.deepEqual(out, {
      viaUrl: 404,
      signedIn: 'storage/object-not-found',
      later: 'x',
      prefixes: ['p1', 'p2'],
      items: ['1_past.txt', '2_later.txt'],
      others: 'storage/unauthorized',
    });
  });
});

describe('restart', () => {
  test('clients reconnect after a server restart and nothing is lost', async () => {
    const a = await openClient();
    const b = await openClient();
    const email = `${unique('rs')}@example.com`;
    const uid = await signUp(a, email);
    await b.evaluate((e) => F.signInWithEmailAndPassword(auth, e, 'secret123'), email);
    await a.evaluate((u) => window.record('rs', F.collection(db, 'users', u, 'desktops')), uid);
    await waitEvents(a, 'rs', 1);
    await b.evaluate((u) => F.setDoc(F.doc(db, 'users', u, 'desktops', 'before'), { name: 'one' }), uid);
    await a.waitForFunction(() => window.events.rs.at(-1).ids.join() === 'before', null, { timeout: 15000 });

    const port = cloud.port;
    await cloud.stop();
    cloud = await startCloud({ dataDir, port, origin });
    await b.evaluate((u) => F.setDoc(F.doc(db, 'users', u, 'desktops', 'after'), { name: 'two' }), uid);
    await a.waitForFunction(() => window.events.rs.at(-1).ids.join() === 'after,before', null, { timeout: 60000 });
    const names = await a.evaluate(async (u) => {
      const snap = await F.getDocs(F.collection(db, 'users', u, 'desktops'));
      return snap.docs.map((d) => d.data().name);
    }, uid);
    assert.deepEqual(names, ['two', 'one']);
  });
});
