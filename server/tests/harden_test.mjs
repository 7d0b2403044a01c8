// What one pupil, an outsider, a wrong clock or a bad copy must not be able
// to do to the class server: each case drives a real weegklas on 127.0.0.1.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import {
  Client, classWith, cleanUp, cli, header, must, newStore, placeScore, psql, scoreEntries, startServer, storeKind,
  tempDir, wrongCode,
} from './klas.mjs';

after(cleanUp);

const DayMs = 24 * 3600 * 1000;

function sql(store, text) {
  if (storeKind === 'postgres') return psql(store.url, text);
  const r = spawnSync('sqlite3', [path.join(store.dir, 'weegklas.db'), text], { encoding: 'utf8' });
  assert.equal(r.status, 0, String(r.stderr));
  return r.stdout;
}

// The server's clock moved (libfaketime, loaded as the sanitizer allows).
const clockAhead = (offset) => ({
  FAKETIME: offset, LD_PRELOAD: '/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1',
  ASAN_OPTIONS: `${process.env.ASAN_OPTIONS ? process.env.ASAN_OPTIONS + ':' : ''}verify_asan_link_order=0`,
});

// Sessions of a pupil, each with its header and a key.
async function record(server, code, n) {
  const c = new Client(server.url);
  const me = await c.loginPupil(code);
  const ids = [];
  for (let i = 0; i < n; ++i) {
    const session = randomUUID();
    const r = await c.post('/api/journal', { session, first: 1, lines: [...header(me), 'k 100 13'] });
    assert.equal(r.status, 200, r.text);
    ids.push(session);
  }
  return { c, me, ids };
}

const sessionIds = (store) => must(store, ['sessions', '2A']).trim().split('\n').filter(Boolean).map((l) => l.split('\t')[0]);

// The CPU seconds a process has used so far (utime + stime).
function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

// An event stream opened and left open; settles when its head came or it
// was refused, and tells when it ends.
function openStream(url, target, cookie) {
  const u = new URL(url);
  const s = { open: false, ended: false };
  s.ready = new Promise((resolve) => {
    const req = http.request({ host: u.hostname, port: u.port, path: target, headers: { cookie }, agent: false }, (res) => {
      s.open = res.statusCode === 200;
      s.status = res.statusCode;
      res.on('data', () => {});
      res.on('close', () => { s.ended = true; });
      resolve();
    });
    req.on('error', () => { s.ended = true; resolve(); });
    req.end();
    s.req = req;
  });
  return s;
}

async function until(what, check, tries = 2000) {
  for (let i = 0; i < tries; ++i) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 10));
  }
  assert.fail(`still not so: ${what}`);
}

async function timed(f) {
  const t0 = performance.now();
  const r = await f();
  return { r, ms: performance.now() - t0 };
}

describe('no pupil or outsider takes every connection', () => {
  test('600 streams of one pupil and 600 idle sockets: a newcomer is answered within 1 s, the server idles', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V', 'Bram']);
    // A file limit the server cannot raise, as on the machine it was attacked on.
    const server = await startServer(store, [], { wrap: ['prlimit', '--nofile=512:512', '--'] });
    const anouk = new Client(server.url);
    await anouk.loginPupil(codes['Anouk V']);
    const streams = [];
    for (let i = 0; i < 600; ++i) streams.push(openStream(server.url, '/api/meekijken', anouk.cookie));
    await Promise.all(streams.map((s) => s.ready));
    await until('at most a few of her streams stay open', () => streams.filter((s) => s.open && !s.ended).length <= 4);
    const idle = [];
    for (let i = 0; i < 600; ++i) {
      const socket = net.connect({ host: '127.0.0.1', port: new URL(server.url).port, localAddress: '127.0.0.3' });
      socket.on('error', () => {});
      idle.push(socket);
    }
    await Promise.all(idle.map((s) => new Promise((r) => { s.on('connect', r); s.on('close', r); })));

    const bram = new Client(server.url, { localAddress: '127.0.0.2' });
    await bram.loginPupil(codes.Bram);
    const me = await timed(() => bram.get('/api/me'));
    assert.equal(me.r.status, 200);
    assert.ok(me.ms < 1000, `the newcomer waited ${me.ms} ms`);
    const again = await timed(() => anouk.get('/api/me'));
    assert.equal(again.r.status, 200, 'the pupil herself still gets in');

    // A bound, not a speed: accepting spun a core when the files ran out.
    const cpu0 = cpuSeconds(server.proc.pid);
    await new Promise((r) => setTimeout(r, 1000));
    const used = cpuSeconds(server.proc.pid) - cpu0;
    assert.ok(used < 0.2, `the server used ${used} s of CPU in 1 s while attacked`);
    for (const s of streams) s.req.destroy();
    for (const s of idle) s.destroy();
  });
});

describe('no clock wipes a school year', () => {
  test('a clock a year ahead purges nothing and says why; work added to lately stays; purge asks first', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
    const server = await startServer(store);
    const { ids } = await record(server, codes['Anouk V'], 4);
    await server.stop();
    const ahead = await startServer(store, [], { env: clockAhead('+365d') });
    await until('the purge told why it did not run', () => /no automatic purge: the clock/.test(ahead.stderr));
    await ahead.stop();
    assert.deepEqual(sessionIds(store).sort(), [...ids].sort(), 'all four kept');
    const manual = spawnSync(process.env.WEEGKLAS, ['purge', ...store.args], { encoding: 'utf8', env: { ...process.env, ...clockAhead('+365d') } });
    assert.equal(manual.status, 2, 'not on a terminal, no --yes: nothing happens');
    assert.match(manual.stderr, /4 sessions begun before .* will be deleted\. Not on a terminal: add --yes/);
    assert.equal(sessionIds(store).length, 4);

    // Begun two years ago: one untouched since (goes), one added to ten days ago (stays).
    const now = Date.now();
    sql(store, `UPDATE sessions SET started = ${now - 730 * DayMs}, updated = ${now - 730 * DayMs} WHERE id = '${ids[0]}'`);
    sql(store, `UPDATE sessions SET started = ${now - 730 * DayMs}, updated = ${now - 10 * DayMs} WHERE id = '${ids[1]}'`);
    const again = await startServer(store);
    await until('the old session is purged', () => /purged 1 sessions/.test(again.stderr));
    assert.deepEqual(sessionIds(store).sort(), ids.slice(1).sort());
    assert.match(must(store, ['purge', '--before', '2999-01-01', '--yes']), /^3 sessions deleted/);
  });
});

describe('a restore never costs the store it replaces', () => {
  const sqlite3 = (file, text) => {
    const r = spawnSync('sqlite3', [file, text], { encoding: 'utf8' });
    assert.equal(r.status, 0, String(r.stderr));
  };
  // Files shaped like a store, each wrong in its own way, made from a good copy.
  const hostile = {
    'not SQLite': (f) => fs.writeFileSync(f, 'SQLite format 3\0' + 'x'.repeat(5000)),
    'another program\'s database': (f) => sqlite3(f, 'CREATE TABLE notes (a TEXT); INSERT INTO notes VALUES (1)'),
    'only a meta table': (f) => sqlite3(f, "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT); INSERT INTO meta VALUES ('schema', '3')"),
    'a newer version': (f, good) => { fs.copyFileSync(good, f); sqlite3(f, "UPDATE meta SET value = '99' WHERE key = 'schema'"); },
    'a version that is no number': (f, good) => { fs.copyFileSync(good, f); sqlite3(f, "UPDATE meta SET value = 'drie' WHERE key = 'schema'"); },
    'a column missing': (f, good) => { fs.copyFileSync(good, f); sqlite3(f, 'ALTER TABLE sessions DROP COLUMN bytes'); },
    'a table missing': (f, good) => { fs.copyFileSync(good, f); sqlite3(f, 'DROP TABLE journal_chunks'); },
    'cut off halfway': (f, good) => fs.writeFileSync(f, fs.readFileSync(good).subarray(0, 3 * 4096)),
    'pages overwritten': (f, good) => {
      const bytes = fs.readFileSync(good);
      bytes.fill(0x5a, 2 * 4096, bytes.length);
      fs.writeFileSync(f, bytes);
    },
    'a session of nobody': (f, good) => {
      fs.copyFileSync(good, f);
      sqlite3(f, "INSERT INTO sessions (id, pupil_id, class_id, started, updated) VALUES ('wees', 999, 999, 1, 1)");
    },
  };

  test('each hostile copy is refused and the old store keeps every session; a good one replaces it, the old kept', async (t) => {
    if (storeKind !== 'sqlite') return;  // PostgreSQL: pg_restore
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
    let server = await startServer(store);
    const { ids } = await record(server, codes['Anouk V'], 3);
    const work = tempDir('restore-' + Math.random().toString(36).slice(2));
    const good = path.join(work, 'good.db');
    must(store, ['backup', good]);
    const running = cli(store, ['restore', good]);
    assert.equal(running.status, 1);
    assert.match(running.stderr, /weegklas serve \(process \d+\) already uses the store .*; stop it before restoring/);
    await assert.rejects(startServer(store), /already uses the store in .*one SQLite store takes one server/);
    await server.stop();
    const journals = Object.fromEntries(ids.map((id) => [id, must(store, ['journal', id])]));

    const harmed = [];
    for (const [name, make] of Object.entries(hostile)) {
      const file = path.join(work, name.replace(/\W+/g, '-') + '.db');
      make(file, good);
      const r = cli(store, ['restore', file]);
      const now = sessionIds(store);
      const intact = now.length === ids.length && ids.every((id) => cli(store, ['journal', id]).stdout === journals[id]);
      const left = fs.readdirSync(store.dir).filter((f) => !/^weegklas\.(db(-wal|-shm)?|lock)$/.test(f));
      if (r.status === 0 || !intact || left.length) harmed.push(`${name}: exit ${r.status}, intact ${intact}, left ${left}`);
      else assert.match(r.stderr, /^weegklas: .+/, name);
    }
    assert.deepEqual(harmed, [], 'hostile copies that harmed the store or passed');

    must(store, ['pupil', 'add', '2A', 'Na de kopie']);
    const out = must(store, ['restore', good]);
    const kept = out.match(/kept as (weegklas\.db\.voor-herstel-\d{4}-\d\d-\d\d)\)/);
    assert.ok(kept, out);
    assert.ok(!must(store, ['pupil', 'add', '2A', 'Na de kopie']).includes('al een'), 'the copy is the store now');
    const before = { args: ['--data', store.dir] };
    fs.renameSync(path.join(store.dir, kept[1]), path.join(work, 'weegklas.db'));
    before.args = ['--data', work];
    assert.match(cli(before, ['pupil', 'add', '2A', 'Na de kopie']).stderr, /is al in de klas/, 'the old store was kept whole');
    server = await startServer(store);
    const back = new Client(server.url);
    await back.loginPupil(codes['Anouk V']);
    assert.deepEqual(sessionIds(store).sort(), [...ids].sort());
  });
});

describe('the sign-in limiter never locks out a school', () => {
  test("others' wrong codes and passwords refuse no right one; brute force is held as slow as before", async () => {
    const store = newStore();
    const codes = classWith(store, 'juf', '2A', ['Anouk V', 'Bram']);
    const server = await startServer(store);
    // A school's NAT: 21 wrong codes, then a pupil and the teacher from there.
    const school = new Client(server.url, { localAddress: '127.0.0.2' });
    for (let i = 0; i < 21; ++i) {
      assert.equal((await school.post('/api/login', { code: wrongCode(i) })).status, 401);
    }
    assert.equal((await school.post('/api/login', { code: codes['Anouk V'] })).status, 200, "a pupil's right code");
    const juf = new Client(server.url, { localAddress: '127.0.0.2' });
    assert.equal((await juf.post('/api/teacher/login', { name: 'juf', password: 'wachtwoord-van-juf' })).status, 200,
      "the teacher's right password");
    // An outsider's 12 wrong passwords for juf.
    const outsider = new Client(server.url, { localAddress: '127.0.0.3' });
    const tries = [];
    for (let i = 0; i < 12; ++i) tries.push((await outsider.post('/api/teacher/login', { name: 'juf', password: 'raden' + i })).status);
    assert.deepEqual(tries, [...Array(6).fill(401), ...Array(6).fill(429)], 'the outsider waits, as before');
    const home = new Client(server.url, { localAddress: '127.0.0.4' });
    assert.equal((await home.post('/api/teacher/login', { name: 'juf', password: 'wachtwoord-van-juf' })).status, 200,
      "juf's right password from elsewhere");

    // 1,000 guesses at once from one address: 20 answered, 4 held, the rest not even checked.
    const attacker = new Client(server.url, { localAddress: '127.0.0.5' });
    const answers = await Promise.all(Array.from({ length: 1000 }, (_, i) =>
      attacker.post('/api/login', { code: wrongCode(100000 + i) }).then((r) => r.status)));
    const count = (s) => answers.filter((a) => a === s).length;
    // 24 when they all come within a second; a slow machine lets a held place free up now and then.
    assert.ok(count(401) >= 24 && count(401) <= 30, `${count(401)} codes checked`);
    assert.equal(count(401) + count(429), 1000);
    assert.equal((await attacker.post('/api/login', { code: codes.Bram })).status, 200, 'a right code once the held ones went');
  });
});

describe('no pupil fills the disk', () => {
  test('comment lines up to 1 KB, 100 sessions and 64 MB a pupil a day, each refused in Dutch and logged', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V', 'Bram']);
    const server = await startServer(store);
    const { c, me, ids } = await record(server, codes['Anouk V'], 1);
    const send = (session, first, lines) => c.post('/api/journal', { session, first, lines });
    const note = (bytes) => '# ' + 'x'.repeat(bytes - 2);
    assert.equal((await send(ids[0], 7, [note(1024)])).status, 200, 'a 1 KB comment is fine');
    const long = await send(ids[0], 8, ['k 100 13', note(1025), 'k 100 13']);
    assert.equal(long.status, 422);
    assert.deepEqual(long.json, { acked: 8, error: 'regel 9: een opmerking is langer dan 1 KB' });
    assert.equal((await send(ids[0], 9, [`date ${'9'.repeat(1100)}`])).status, 422, 'the date line is free text too');

    // A day's work as the store counts it: 100 sessions begun, then 64 MB.
    const pupilId = sql(store, `SELECT pupil_id FROM sessions WHERE id = '${ids[0]}'`).trim();
    const classId = sql(store, `SELECT class_id FROM sessions WHERE id = '${ids[0]}'`).trim();
    const now = Date.now();
    sql(store, 'INSERT INTO sessions (id, pupil_id, class_id, started, updated) VALUES ' +
      Array.from({ length: 99 }, (_, i) => `('vol-${i}', ${pupilId}, ${classId}, ${now}, ${now})`).join(', '));
    const hundredFirst = await send(randomUUID(), 1, header(me));
    assert.equal(hundredFirst.status, 429);
    assert.match(hundredFirst.json.error, /^Je hebt vandaag al 100 sessies opgeslagen; meer kan morgen weer\./);
    assert.ok(Number(hundredFirst.headers['retry-after']) > 0 && Number(hundredFirst.headers['retry-after']) <= 86400);
    assert.equal((await send(ids[0], 9, ['k 100 13'])).status, 200, "today's sessions go on");
    sql(store, `UPDATE sessions SET bytes = ${64 * 1024 * 1024 - 20} WHERE id = 'vol-0'`);
    const full = await send(ids[0], 10, ['k 100 13', 'k 100 13', 'k 100 13']);
    assert.equal(full.status, 429);
    assert.match(full.json.error, /^Je hebt vandaag al 64 MB werk opgeslagen; de rest wordt morgen verstuurd\./);
    const bram = await record(server, codes.Bram, 1);
    assert.equal(bram.ids.length, 1, 'another pupil is not held up');
    for (const what of ['a comment line over 1 KB', 'the sessions of a day', 'the bytes of a day']) {
      assert.match(server.stderr, new RegExp(`weegklas: quota: pupil ${me.pupil.id} .*${what}`));
    }
  });
});

describe('a card link from elsewhere asks first', () => {
  test('cross-site or over another pupil, /k/ asks "Aanmelden als Ann?" and only its button signs in', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Ann', 'Bram']);
    const server = await startServer(store);
    const link = '/k/' + codes.Ann.replace('-', '');
    const fresh = new Client(server.url);
    const scanned = await fresh.get(link, { headers: { 'sec-fetch-site': 'none' } });
    assert.equal(scanned.status, 303, 'a scanned card signs in at once');
    assert.equal((await fresh.get('/api/me')).json.pupil.name, 'Ann');

    const bram = new Client(server.url);
    await bram.loginPupil(codes.Bram);
    const cases = [
      ['another site sends the tab there', { 'sec-fetch-site': 'cross-site' }],
      ['a sister site does', { 'sec-fetch-site': 'same-site' }],
      ['the device is signed in as Bram', {}],
      ['as Bram, opened by hand', { 'sec-fetch-site': 'none' }],
    ];
    for (const [name, headers] of cases) {
      const r = await bram.get(link, { headers });
      assert.equal(r.status, 200, name);
      assert.equal(r.headers['set-cookie'], undefined, name);
      assert.match(r.text, /<p>Aanmelden als Ann\?<\/p>/, name);
      assert.match(r.text, new RegExp(`<form method="post" action="/k/${codes.Ann}"><button type="submit">Aanmelden als Ann</button>`), name);
      assert.equal((await bram.get('/api/me')).json.pupil.name, 'Bram', `${name}: still Bram`);
    }
    assert.match((await bram.get(link)).text, /nu Bram aangemeld/);
    // The button posts from the page itself; the same post from elsewhere is refused.
    for (const headers of [{ 'sec-fetch-site': 'cross-site' }, { origin: 'https://elders.example' }]) {
      assert.equal((await bram.request('POST', link, { form: {}, headers })).status, 403);
    }
    assert.equal((await bram.get('/api/me')).json.pupil.name, 'Bram');
    const button = await bram.request('POST', link, { form: {}, headers: { 'sec-fetch-site': 'same-origin' } });
    assert.equal(button.status, 303);
    assert.equal((await bram.get('/api/me')).json.pupil.name, 'Ann');
    const wrong = await new Client(server.url).get('/k/' + wrongCode(7).replace('-', ''), { headers: { 'sec-fetch-site': 'cross-site' } });
    assert.equal(wrong.status, 401, 'a wrong code is not told apart by the asking');
  });
});

describe('weegklas import', () => {
  test('no page takes an import id; a clash is listed, not hidden; symlinks are skipped and said', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
    const server = await startServer(store);
    const { c, me } = await record(server, codes['Anouk V'], 0);
    const dir = tempDir('import-' + Math.random().toString(36).slice(2));
    const text = ['weeg-journal 1 weeg', 'start 36000000', 'date 2026-11-02 09:15:00', 'pupil Anouk%20V', 'k 1000 13',
      'e 3000 0 x', ''].join('\n');
    fs.writeFileSync(path.join(dir, 'a.weeglog'), text);
    assert.match(must(store, ['import', dir, '--class', '2A']), /^1 added/m);
    const id = sessionIds(store)[0];
    assert.match(id, /^import-/);
    const claim = await c.post('/api/journal', { session: 'import-' + 'f'.repeat(32), first: 1, lines: header(me) });
    assert.equal(claim.status, 400, 'the page cannot take an import id');
    assert.match(claim.json.error, /import-/);

    // A session of that id with other work, as a store from before could hold.
    sql(store, `UPDATE journal_chunks SET text = 'vervalst' WHERE session_key = (SELECT key FROM sessions WHERE id = '${id}')`);
    const again = cli(store, ['import', dir, '--class', '2A']);
    assert.equal(again.status, 1);
    assert.match(again.stdout, new RegExp(`^clash\\t.*a\\.weeglog\\t${id} holds other work; not imported$`, 'm'));
    assert.match(again.stdout, /0 added, 0 already there, 0 unknown names, 0 damaged, 1 clash$/m);

    const outside = tempDir('outside-' + Math.random().toString(36).slice(2));
    fs.writeFileSync(path.join(outside, 'b.weeglog'), text.replace('k 1000 13', 'k 1000 27'));
    const links = tempDir('links-' + Math.random().toString(36).slice(2));
    fs.symlinkSync(path.join(outside, 'b.weeglog'), path.join(links, 'b.weeglog'));
    fs.symlinkSync(outside, path.join(links, 'map'));
    const linked = cli(store, ['import', links, '--class', '2A']);
    assert.match(linked.stdout, /^symlink\t.*links-[^/]+\/b\.weeglog\tskipped$/m);
    assert.match(linked.stdout, /^symlink\t.*links-[^/]+\/map\tskipped$/m);
    assert.match(linked.stdout, /^0 added, .*, 2 symlinks skipped$/m);
    assert.equal(sessionIds(store).length, 1);
  });
});

describe('a store on a full volume', () => {
  test('writes stop with room to spare, reads go on, and writing comes back with the space', async (t) => {
    if (storeKind !== 'sqlite') return;  // PostgreSQL keeps its own room
    const volume = tempDir('small-' + Math.random().toString(36).slice(2));
    const mounted = spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=64m', 'tmpfs', volume], { encoding: 'utf8' });
    if (mounted.status !== 0) return t.skip(`a small volume needs mount (root): ${mounted.stderr.trim()}`);
    let server;
    try {
      const store = { args: ['--data', path.join(volume, 'store')], dir: path.join(volume, 'store') };
      const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
      server = await startServer(store);
      const { c, ids } = await record(server, codes['Anouk V'], 1);
      const before = must(store, ['journal', ids[0]]);
      const free = () => { const s = fs.statfsSync(volume); return s.bavail * s.bsize; };
      const filler = path.join(volume, 'vol');
      fs.writeFileSync(filler, Buffer.alloc(free() - 8 * 1024 * 1024));
      const full = await c.post('/api/journal', { session: ids[0], first: 7, lines: ['k 100 13'] });
      assert.equal(full.status, 507);
      assert.equal(full.json.error, 'De opslag van de server is vol; probeer het later opnieuw.');
      assert.ok(free() > 4 * 1024 * 1024, 'the room is kept');
      assert.equal((await c.get('/api/me')).status, 200, 'reading goes on');
      assert.equal(must(store, ['journal', ids[0]]), before);
      fs.rmSync(filler);
      const back = await c.post('/api/journal', { session: ids[0], first: 7, lines: ['k 100 13'] });
      assert.equal(back.status, 200, 'the space is back');
      assert.equal(must(store, ['journal', ids[0]]), before + 'k 100 13\n');
    } finally {
      await server?.stop();
      spawnSync('umount', [volume]);
    }
  });
});

describe('a sign-in has an age on the server', () => {
  test('a device unused for 400 days is signed out; one used since is not; the privacy page says so', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
    const server = await startServer(store);
    const old = new Client(server.url);
    await old.loginPupil(codes['Anouk V']);
    const recent = new Client(server.url);
    await recent.loginPupil(codes['Anouk V']);
    const [a, b] = sql(store, 'SELECT token_hash FROM logins ORDER BY created').trim().split('\n');
    const now = Date.now();
    sql(store, `UPDATE logins SET used = ${now - 401 * DayMs} WHERE token_hash = '${a}'`);
    sql(store, `UPDATE logins SET used = ${now - 399 * DayMs} WHERE token_hash = '${b}'`);
    assert.equal((await old.get('/api/me')).status, 401);
    assert.equal((await recent.get('/api/me')).status, 200);
    assert.ok(Number(sql(store, `SELECT used FROM logins WHERE token_hash = '${b}'`)) >= now, 'its use is noted');
    await server.stop();
    const again = await startServer(store);
    await until('the daily purge forgot it', () => /signed out 1 devices unused for 400 days/.test(again.stderr));
    assert.equal(sql(store, 'SELECT COUNT(*) FROM logins').trim(), '1');
    assert.match((await new Client(again.url).get('/privacy')).text, /een apparaat dat 400 dagen niet is gebruikt, wordt\s+door de server afgemeld/);
  });
});

// Each a fault that once went unnoticed by every test: a right, a deletion
// or a secret that the code could lose without a word.
describe('the faults the suite must catch', () => {
  test('deletions reach the journals, exports hold one pupil, views are logged, secrets hashed, checks exact', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V', 'Bram']);
    const server = await startServer(store);
    const pupilOf = async (code, mark) => {
      const c = new Client(server.url);
      const me = await c.loginPupil(code);
      const session = randomUUID();
      assert.equal((await c.post('/api/journal', { session, first: 1, lines: [...header(me), `# ${mark}`] })).status, 200);
      return { c, me, session };
    };
    const anouk = await pupilOf(codes['Anouk V'], 'anouk-merk');
    const old = await pupilOf(codes['Anouk V'], 'oud-merk');
    const bram = await pupilOf(codes.Bram, 'bram-merk');
    const t = new Client(server.url);
    await t.loginTeacher('Jansen');
    const home = (await t.get('/leraar/')).text;
    const klas = home.match(/href="(\/leraar\/klas\/[^"]+)">2A</)[1];
    const pupilPath = async (name) => (await t.get(klas)).text.match(new RegExp(`href="([^"]+)">${name}<`))[1];
    const chunks = (mark) => Number(sql(store, `SELECT COUNT(*) FROM journal_chunks WHERE text LIKE '%${mark}%'`).trim());
    const rawPost = (target, headers) => new Promise((resolve, reject) => {
      const u = new URL(server.url);
      const req = http.request({ host: u.hostname, port: u.port, method: 'POST', path: target, agent: false,
        headers: { cookie: anouk.c.cookie, 'x-csrf-token': anouk.c.csrf, 'content-type': 'application/json', ...headers } },
      (res) => { res.resume(); res.on('end', () => resolve(res.statusCode)); });
      req.on('error', reject);
      req.end('{}');
    });

    const cases = [
      ["a pupil's export holds only her own sessions", async () => {
        const tar = (await t.get((await pupilPath('Anouk V')) + '/export')).bytes.toString('latin1');
        assert.ok(tar.includes(anouk.session) && tar.includes(old.session));
        assert.ok(!tar.includes(bram.session) && !tar.includes('bram-merk'));
      }],
      ['the live view writes the access log', async () => {
        const s = openStream(server.url, `/api/klas/${klas.split('/').pop()}/live`, t.cookie);
        await s.ready;
        assert.ok(s.open, `the live view answered ${s.status}`);
        s.req.destroy();
        assert.match(sql(store, 'SELECT what FROM access_log'), /klas live bekeken/);
      }],
      ['a line holding a line break is refused for that alone', async () => {
        const r = await anouk.c.post('/api/journal', { session: anouk.session, first: 7, lines: ['# twee\nk 100 13'] });
        assert.equal(r.status, 422);
        assert.match(r.json.error, /line break/);
      }],
      ['codes and tokens are stored only as hashes', async () => {
        const token = anouk.c.cookie.split('=')[1];
        const kept = sql(store, 'SELECT code_hash FROM pupils') + sql(store, 'SELECT token_hash FROM logins');
        for (const secret of [codes['Anouk V'].replace('-', ''), codes.Bram.replace('-', ''), token]) {
          assert.ok(!kept.includes(secret), 'a secret in the clear');
        }
      }],
      ['Sec-Fetch-Site alone refuses a change from another site', async () => {
        assert.equal(await rawPost('/api/logout', { 'sec-fetch-site': 'cross-site' }), 403);
        assert.equal((await anouk.c.get('/api/me')).status, 200, 'still signed in');
      }],
      ['the Origin is compared whole, not as a prefix', async () => {
        for (const origin of [server.url + '.elders.example', server.url + '0', 'null']) {
          assert.equal(await rawPost('/api/logout', { origin }), 403, origin);
        }
        assert.equal((await anouk.c.get('/api/me')).status, 200);
      }],
      ['the page may reach no other site', async () => {
        const csp = (await anouk.c.get('/api/me')).headers['content-security-policy'];
        assert.match(csp, /(^|; )connect-src 'self'(;|$)/);
        assert.doesNotMatch(csp, /\*/);
      }],
      ['a repeated identical score is kept', async () => {
        for (let i = 0; i < 2; ++i) {
          const base = (await anouk.c.get('/api/scores')).bytes;
          const list = placeScore(base, 77, 'Anouk');
          assert.equal((await anouk.c.post('/api/scores', { save: randomUUID(), base: base.toString('base64'),
            list: list.toString('base64') })).status, 200);
        }
        assert.equal(scoreEntries((await anouk.c.get('/api/scores')).bytes).filter((e) => e.score === 77).length, 2);
      }],
      ["a purged session's journal text leaves the store", async () => {
        sql(store, `UPDATE sessions SET started = 1, updated = 1 WHERE id = '${old.session}'`);
        must(store, ['purge', '--before', '2000-01-01', '--yes']);
        assert.equal(chunks('oud-merk'), 0);
        assert.equal(chunks('anouk-merk'), 1, 'the rest stays');
      }],
      ['renewing a code signs its devices out', async () => {
        const page = await t.postForm((await pupilPath('Anouk V')) + '/code', {});
        assert.ok(page.status < 400, `renew: ${page.status}`);
        assert.equal((await anouk.c.get('/api/me')).status, 401);
        assert.equal((await new Client(server.url).post('/api/login', { code: codes['Anouk V'] })).status, 401, 'the old code');
      }],
      ["a deleted pupil's journal text leaves the store", async () => {
        assert.equal(chunks('bram-merk'), 1);
        await t.postForm((await pupilPath('Bram')) + '/verwijderen', { zeker: 'ja' });
        assert.equal(chunks('bram-merk'), 0);
        assert.equal(sql(store, `SELECT COUNT(*) FROM logins WHERE pupil_id IS NOT NULL AND pupil_id NOT IN (SELECT id FROM pupils)`).trim(), '0');
      }],
    ];
    const missed = [];
    for (const [name, check] of cases) {
      try {
        await check();
      } catch (e) {
        missed.push(`${name}: ${e.message.split('\n')[0]}`);
      }
    }
    assert.deepEqual(missed, []);
  });
});
