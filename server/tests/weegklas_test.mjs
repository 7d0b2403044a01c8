// weegklas as pupils, teachers, an admin and an attacker meet it: a real
// server on 127.0.0.1 over a real store (WEEGKLAS_STORE: sqlite or postgres).
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import {
  Client, classWith, cleanUp, cli, header, must, newStore, placeScore, psql, scoreEntries, startServer, storeKind,
  tempDir, wrongCode,
} from './klas.mjs';

after(cleanUp);

const uuid = () => randomUUID();

function sql(store, text) {
  if (storeKind === 'postgres') return psql(store.url, text);
  const r = spawnSync('sqlite3', [path.join(store.dir, 'weegklas.db'), text], { encoding: 'utf8' });
  assert.equal(r.status, 0, String(r.stderr));
  return r.stdout;
}
function setSchema(store, version) {
  sql(store, `UPDATE meta SET value = '${version}' WHERE key = 'schema'`);
}

// A pupil's device, signed in.
async function pupil(server, code) {
  const c = new Client(server.url);
  const me = await c.loginPupil(code);
  return { c, me };
}

async function teacher(server, name) {
  const c = new Client(server.url);
  await c.loginTeacher(name);
  return c;
}

async function classPath(t, klas) {
  const home = await t.get('/leraar/');
  const m = home.text.match(new RegExp(`href="(/leraar/klas/[^"]+)">${klas}<`));
  assert.ok(m, `class ${klas} on the teacher's page`);
  return m[1];
}

describe('set-up commands', () => {
  test('teachers, classes and pupils; codes are easy to type and long enough; refusals say why', () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V', 'Bram', 'Çem Öztürk']);
    assert.deepEqual(Object.keys(codes), ['Anouk V', 'Bram', 'Çem Öztürk']);
    for (const code of Object.values(codes)) assert.match(code, /^[2-9A-HJ-NP-Z]{5}-[2-9A-HJ-NP-Z]{5}$/);
    assert.equal(new Set(Object.values(codes)).size, 3);
    const again = cli(store, ['pupil', 'add', '2A', 'Bram']);
    assert.equal(again.status, 1);
    assert.match(again.stderr, /“Bram” is al in de klas/);
    assert.match(cli(store, ['class', 'add', 'Niemand', '3B']).stderr, /geen leraar/);
    assert.match(cli(store, ['teacher', 'add', 'Kort'], 'kort\n').stderr, /minstens 8/);
    assert.equal(cli(store, ['pupil', 'add', '2A']).status, 2);
    assert.equal(cli(store, ['frobnicate']).status, 2);
    const dat = path.join(tempDir('dat'), 'WEEGFILE.DAT');
    const scores = must(store, ['scores', '2A', '--dat', dat]).trim().split('\n');
    assert.equal(scores.length, 12);
    assert.match(scores[0], /^1\t80\t1\tEinstein/);
    assert.equal(fs.statSync(dat).size, 3120);
  });

  test('an older store is brought up to date at the start', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Bram']);
    // As the first version left it: no session sizes, no score saves, no account names in the log yet.
    sql(store, "DROP TABLE score_saves; ALTER TABLE sessions DROP COLUMN bytes; ALTER TABLE access_log DROP COLUMN account_name; ALTER TABLE sessions DROP COLUMN lost; " +
      'ALTER TABLE logins DROP COLUMN used; DROP TABLE assignment_pupils; DROP TABLE assignments; ALTER TABLE classes DROP COLUMN paused; ' +
      'ALTER TABLE classes DROP COLUMN help_wrong; ALTER TABLE classes DROP COLUMN help_quiet_s; ' +
      "DROP TABLE sign_ins; DROP TABLE waiting_pupils; DROP INDEX accounts_subject; DROP INDEX pupils_subject; " +
      "DROP INDEX classes_source; ALTER TABLE accounts DROP COLUMN subject; ALTER TABLE pupils DROP COLUMN subject; " +
      "ALTER TABLE classes DROP COLUMN source_id; UPDATE meta SET value = '1' WHERE key = 'schema'");
    const server = await startServer(store);
    const { c, me } = await pupil(server, codes.Bram);
    assert.deepEqual((await c.post('/api/journal', { session: uuid(), first: 1, lines: header(me) })).json, { acked: 5 });
    const base = (await c.get('/api/scores')).bytes;
    const save = { save: uuid(), base: base.toString('base64'), list: placeScore(base, 75, 'Bram').toString('base64') };
    for (let i = 0; i < 2; ++i) assert.equal((await c.post('/api/scores', save)).status, 200);
    assert.equal(scoreEntries((await c.get('/api/scores')).bytes).filter((e) => e.name === 'Bram').length, 1);
  });

  test('a store newer than the program stops it with a clear message', async () => {
    const store = newStore();
    classWith(store, 'Jansen', '2A', ['Bram']);
    setSchema(store, 99);
    const r = cli(store, ['sessions', '2A']);
    assert.equal(r.status, 3);
    assert.match(r.stderr, /version 99, newer than this weegklas knows/);
    await assert.rejects(startServer(store), /newer than this weegklas/);
  });
});

describe('a pupil signs in and records', () => {
  test('code (case, blanks and dashes ignored), the card link, me, logout', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
    const server = await startServer(store);
    const c = new Client(server.url);
    const out = await c.get('/api/me');
    assert.equal(out.status, 401);
    assert.deepEqual(out.json, { error: out.json.error, anonymous: false });
    const typed = ' ' + codes['Anouk V'].toLowerCase().replace('-', ' - ') + ' ';
    const me = await c.loginPupil(typed);
    assert.equal(me.role, 'pupil');
    assert.equal(me.pupil.name, 'Anouk V');
    assert.equal(me.pupil.class, '2A');
    assert.ok(me.pupil.id.length >= 16 && me.csrf.length >= 32);
    assert.equal((await c.get('/api/me')).json.pupil.id, me.pupil.id);

    const card = new Client(server.url);
    const k = await card.get('/k/' + codes['Anouk V']);
    assert.equal(k.status, 303);
    assert.equal(k.headers.location, '/');
    assert.match(k.headers['set-cookie'][0], /HttpOnly; SameSite=Strict; Path=\//);
    assert.doesNotMatch(k.headers['set-cookie'][0], /Secure/);
    assert.equal((await card.get('/api/me')).status, 200);
    const bad = await new Client(server.url).get('/k/ABCDE-FGHJK');
    assert.equal(bad.status, 401);
    assert.match(bad.text, /<html lang="nl">[\s\S]*Deze code kent de server niet/);

    const cookie = c.cookie;
    assert.equal((await c.post('/api/logout', {})).status, 200);
    const replayed = new Client(server.url);
    replayed.cookie = cookie;
    assert.equal((await replayed.get('/api/me')).status, 401, 'the session ended on the server');
    assert.equal((await card.get('/api/me')).status, 200, 'the other device stays signed in');
  });

  test('numbered lines: acknowledged, a retry adds nothing twice, gaps and damage refused, the rest stays', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V', 'Bram']);
    const server = await startServer(store);
    const { c, me } = await pupil(server, codes['Anouk V']);
    const session = uuid();
    const lines = [...header(me), 'k 1200 49', 'k 800 13', 'k 400 0 72'];
    const send = (first, some) => c.post('/api/journal', { session, first, lines: some });

    assert.deepEqual((await send(1, lines.slice(0, 6))).json, { acked: 6 });
    assert.deepEqual((await send(1, lines.slice(0, 6))).json, { acked: 6 }, 'the same again');
    const gap = await send(8, lines.slice(7));
    assert.equal(gap.status, 409);
    assert.deepEqual(gap.json, { acked: 6 });
    assert.deepEqual((await send(5, lines.slice(4))).json, { acked: 8 }, 'overlapping: only the new ones');
    const damaged = await send(9, ['k 300 13', 'k 10 999', 'k 10 13']);
    assert.equal(damaged.status, 422);
    assert.equal(damaged.json.acked, 9);
    assert.match(damaged.json.error, /^regel 10: /);
    assert.equal(must(store, ['journal', session]), [...lines, 'k 300 13'].join('\n') + '\n');

    const other = await pupil(server, codes.Bram);
    const stolen = await other.c.post('/api/journal', { session, first: 10, lines: ['k 5 13'] });
    assert.equal(stolen.status, 403);
    const wrongId = await other.c.post('/api/journal', { session: uuid(), first: 1, lines: header(me) });
    assert.equal(wrongId.status, 422, "another pupil's id in the header");
    const [row] = must(store, ['sessions', '2A']).trim().split('\n').map((l) => l.split('\t'));
    assert.deepEqual([row[0], row[1], row[4]], [session, 'Anouk V', '9']);
    assert.match(row[2], /^\d{4}-\d\d-\d\dT/);
    assert.equal(row[3], '0:02');
    // Bounds: lines per request, bytes per line.
    const many = await c.post('/api/journal', { session, first: 10, lines: Array(1001).fill('k 1 13') });
    assert.equal(many.status, 413);
    const long = await c.post('/api/journal', { session, first: 10, lines: ['# ' + 'x'.repeat(70000)] });
    assert.equal(long.status, 413);
    assert.equal(must(store, ['journal', session]).split('\n').length, 10);
    // A session stays what a replay reads: at most 16 MB.
    let first = 10, last;
    for (let i = 0; i < 40 && (!last || last.status === 200); ++i) {
      last = await c.post('/api/journal', { session, first, lines: Array(8).fill('r 0 0 ' + 'ab'.repeat(30000)) });
      if (last.status === 200) first = last.json.acked + 1;
    }
    assert.equal(last.status, 413);
    assert.equal(last.json.acked, first - 1);
    assert.match(last.json.error, /16 MB/);
  });

  test('the journal as stored replays headless in weeg', async () => {
    const weeg = process.env.WEEG;
    if (!weeg) return;
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
    const server = await startServer(store);
    const { c, me } = await pupil(server, codes['Anouk V']);
    const session = uuid();
    const lines = [...header(me), 'k 2000 13', 'k 1500 13', 'k 1000 27', 'e 5000 0 k'];
    assert.deepEqual((await c.post('/api/journal', { session, first: 1, lines })).json, { acked: lines.length });
    const file = path.join(tempDir('replay'), 'a.weeglog');
    fs.writeFileSync(file, must(store, ['journal', session]));
    const r = spawnSync(weeg, ['--replay', file, '--headless'], { encoding: 'utf8', timeout: 60000 });
    assert.equal(r.status, 0, r.stderr);
  });
});

describe('the class score list', () => {
  test('two pupils saving at once both keep their scores; the teacher downloads and resets it', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V', 'Bram']);
    const server = await startServer(store);
    const a = await pupil(server, codes['Anouk V']);
    const b = await pupil(server, codes.Bram);
    const base = (await a.c.get('/api/scores')).bytes;
    assert.equal(base.length, 3120);
    const save = (p, score, name) => p.c.post('/api/scores', {
      base: base.toString('base64'), list: placeScore(base, score, name).toString('base64'),
    });
    const [ra, rb] = await Promise.all([save(a, 75, 'Anouk'), save(b, 65, 'Bram')]);
    assert.equal(ra.status, 200);
    assert.equal(rb.status, 200);
    const list = scoreEntries((await b.c.get('/api/scores')).bytes);
    assert.deepEqual(list.slice(0, 5).map((e) => [e.score, e.name.trim()]),
      [[80, 'Einstein'], [75, 'Anouk'], [70, 'Newton'], [65, 'Bram'], [60, 'Pythagoras']]);
    const bad = await a.c.post('/api/scores', { base: 'bm90IGEgbGlzdA==', list: 'bm90IGEgbGlzdA==' });
    assert.equal(bad.status, 400);

    const t = await teacher(server, 'Jansen');
    const klas = await classPath(t, '2A');
    const dat = await t.get(klas + '/WEEGFILE.DAT');
    assert.equal(dat.headers['content-type'], 'application/octet-stream');
    assert.match(dat.headers['content-disposition'], /filename="WEEGFILE.DAT"/);
    assert.deepEqual(scoreEntries(dat.bytes), list);
    const ask = await t.get(klas + '/scores-wissen');
    assert.match(ask.text, /Ja, wis de scorelijst/);
    assert.equal((await t.postForm(klas + '/scores-wissen', {})).status, 303, 'without the confirmation: asked again');
    assert.equal(scoreEntries((await a.c.get('/api/scores')).bytes)[1].score, 75);
    assert.match((await t.postForm(klas + '/scores-wissen', { zeker: 'ja' })).text, /De scorelijst is gewist/);
    assert.deepEqual(scoreEntries((await a.c.get('/api/scores')).bytes), scoreEntries(base));
  });

  // Two saves at once are kept apart only by the row lock the save reads
  // the list under: held elsewhere, the save must wait on that read, not
  // only on its write.
  if (storeKind === 'postgres') {
    test('a score save reads the class list under its row lock', async () => {
      const store = newStore();
      const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
      const server = await startServer(store);
      const a = await pupil(server, codes['Anouk V']);
      const base = (await a.c.get('/api/scores')).bytes;
      const holder = spawn('psql', [store.url, '-v', 'ON_ERROR_STOP=1', '-qAt'], { stdio: ['pipe', 'ignore', 'inherit'] });
      const ended = new Promise((r) => holder.once('exit', r));
      holder.stdin.write('BEGIN; SELECT 1 FROM classes FOR UPDATE;\n');
      const waiting = (what) => psql(store.url, `SELECT query FROM pg_stat_activity WHERE datname = current_database() AND ${what}`).trim();
      for (const end = Date.now() + 20000; !waiting("state = 'idle in transaction'"); await new Promise((r) => setTimeout(r, 20))) {
        assert.ok(Date.now() < end, 'the holder never took the lock');
      }
      const saved = a.c.post('/api/scores', { base: base.toString('base64'), list: placeScore(base, 75, 'Anouk').toString('base64') });
      let blocked = '';
      for (const end = Date.now() + 20000; !(blocked = waiting("wait_event_type = 'Lock'")); await new Promise((r) => setTimeout(r, 20))) {
        assert.ok(Date.now() < end, 'the save never waited for the lock');
      }
      assert.match(blocked, /^SELECT scores FROM classes WHERE id = \$1 FOR UPDATE/);
      holder.stdin.end('ROLLBACK;\n');
      await ended;
      assert.equal((await saved).status, 200);
    });
  }

  test('a save sent again after a lost answer is placed once; ids are per class and bounded; purge takes them', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
    const other = classWith(store, 'Pieters', '3C', ['Karel']);
    const server = await startServer(store);
    const a = await pupil(server, codes['Anouk V']);
    const k = await pupil(server, other.Karel);
    const base = (await a.c.get('/api/scores')).bytes;
    const game = (score, name) => ({ base: base.toString('base64'), list: placeScore(base, score, name).toString('base64') });
    const placed = async (p, name) => scoreEntries((await p.c.get('/api/scores')).bytes).filter((e) => e.name === name).length;

    const first = { save: uuid(), ...game(75, 'Anouk') };
    const answer = await a.c.post('/api/scores', first);
    const again = await a.c.post('/api/scores', first);
    assert.equal(again.status, 200);
    assert.deepEqual(again.bytes, answer.bytes, 'the resend is answered with the list as it is');
    assert.equal(await placed(a, 'Anouk'), 1);
    // Another game with the same score, and one from a page without ids.
    assert.equal((await a.c.post('/api/scores', { save: uuid(), ...game(75, 'Anouk') })).status, 200);
    assert.equal(await placed(a, 'Anouk'), 2);
    assert.equal((await a.c.post('/api/scores', game(75, 'Anouk'))).status, 200);
    assert.equal(await placed(a, 'Anouk'), 3);
    // The same save from two tabs at once.
    const both = { save: uuid(), ...game(75, 'Anouk') };
    assert.deepEqual((await Promise.all([a.c.post('/api/scores', both), a.c.post('/api/scores', both)])).map((r) => r.status), [200, 200]);
    assert.equal(await placed(a, 'Anouk'), 4);
    // One class's id is nothing to another's.
    assert.equal((await k.c.post('/api/scores', { save: first.save, ...game(75, 'Karel') })).status, 200);
    assert.equal(await placed(k, 'Karel'), 1);

    const before = must(store, ['scores', '2A']);
    for (const save of ['', 'kort', 'x'.repeat(65), "'; DROP TABLE score_saves; --xxxxx", 'ééééééééééééééééé', 42, null, ['a']]) {
      const r = await a.c.post('/api/scores', { save, ...game(75, 'Anouk') });
      assert.equal(r.status, 400, JSON.stringify(save));
    }
    assert.equal(must(store, ['scores', '2A']), before);

    must(store, ['purge', '--before', '2999-01-01', '--yes']);
    assert.equal(sql(store, 'SELECT COUNT(*) FROM score_saves').trim(), '0');
  });
});

describe('the teacher', () => {
  test('classes, pupils pasted and from a CSV, cards with working codes, renewing, anonymous play', async () => {
    const store = newStore();
    classWith(store, 'Jansen', '2A', ['Anouk V']);
    const server = await startServer(store);
    const t = new Client(server.url);
    const form = await t.get('/leraar/');
    assert.match(form.text, /<label for="naam">Naam<\/label>/);
    const login = await t.request('POST', '/leraar/aanmelden', { form: { naam: 'Jansen', wachtwoord: 'wachtwoord-van-Jansen' } });
    assert.equal(login.status, 303);
    const me = await t.get('/api/me');
    assert.equal(me.json.role, 'teacher');
    assert.equal((await t.postForm('/leraar/klassen', { klas: '3B' })).status, 303);
    const klas = await classPath(t, '3B');

    const pasted = await t.postForm(klas + '/leerlingen', { namen: 'Daan\r\nEva de Vries\n\n' });
    const csv = await t.postForm(klas + '/leerlingen', {
      namen: '\ufeffRoepnaam;Tussenvoegsel;Achternaam;Klas\n"Fleur";"van";"Dijk";3B\nGijs;;Bakker;3B\n',
    });
    const card = /<li class="login-card"><p class="who">([^<]+)<br>[\s\S]*?<svg class="qr"[\s\S]*?<strong class="code">([^<]+)<\/strong><\/p><p class="link">([^<]+)</g;
    const cards = [...pasted.text.matchAll(card), ...csv.text.matchAll(card)];
    assert.deepEqual(cards.map((m) => m[1]).sort(), ['Daan', 'Eva de Vries', 'Fleur van Dijk', 'Gijs Bakker']);
    for (const m of cards) assert.equal(m[3], `${server.url}/k/${m[2].replace('-', '')}`);
    const eva = cards.find((m) => m[1] === 'Eva de Vries')[2];
    assert.equal((await pupil(server, eva)).me.pupil.class, '3B');

    const page = await t.get(klas);
    const evaPath = page.text.match(/href="([^"]+)">Eva de Vries</)[1];
    const renewed = await t.postForm(evaPath + '/code', {});
    const fresh = renewed.text.match(/<strong class="code">([^<]+)</)[1];
    assert.equal((await new Client(server.url).post('/api/login', { code: eva })).status, 401, 'the old code stops');
    assert.equal((await pupil(server, fresh)).me.pupil.name, 'Eva de Vries');

    assert.equal((await new Client(server.url).get('/api/me')).json.anonymous, false);
    await t.postForm(klas + '/anoniem', { anoniem: '1' });
    assert.equal((await new Client(server.url).get('/api/me')).json.anonymous, true);
    assert.match((await t.get(klas)).text, /id="anoniem" name="anoniem" value="1" checked/);
    await t.postForm(klas + '/anoniem', {});
    assert.equal((await new Client(server.url).get('/api/me')).json.anonymous, false);
  });

  test('one pupil, one name: blanks, case and accents clash, every clash is listed, nobody merged', async () => {
    const store = newStore();
    classWith(store, 'Jansen', '2A', ['Anouk', 'Émile']);
    const server = await startServer(store);
    const t = await teacher(server, 'Jansen');
    const klas = await classPath(t, '2A');
    const pasted = 'Anouk \nBram\nbram\nemile\nDaan';
    const refused = await t.postForm(klas + '/leerlingen', { namen: pasted });
    const told = [...refused.text.matchAll(/<li>(\u201C[^<]*)<\/li>/g)].map((m) => m[1]);
    assert.deepEqual(told, ['\u201CAnouk\u201D is al in de klas', '\u201CBram\u201D en \u201Cbram\u201D: twee keer dezelfde naam in de lijst',
      '\u201Cemile\u201D lijkt op \u201C\u00C9mile\u201D, die al in de klas is']);
    assert.match(refused.text, /Er is niemand toegevoegd/);
    assert.ok(refused.text.includes('>Anouk \nBram\nbram\nemile\nDaan</textarea>'), 'the list stays to be mended');
    assert.doesNotMatch(refused.text, /login-card/);
    // The same rule on the command line; the names listed in Dutch order.
    const cmd = cli(store, ['pupil', 'add', '2A', 'ANOUK', 'Zoë', 'Öykü']);
    assert.notEqual(cmd.status, 0);
    assert.match(cmd.stderr, /\u201CANOUK\u201D lijkt op \u201CAnouk\u201D/);
    must(store, ['pupil', 'add', '2A', '  Zoë ', 'Öykü', 'Anouk  V', 'bram']);
    const page = await t.get(klas);
    const names = [...page.text.matchAll(/<td><a href="[^"]+\/leerling\/[^"]+">([^<]+)<\/a>/g)].map((m) => m[1]);
    assert.deepEqual(names, ['Anouk', 'Anouk V', 'bram', '\u00C9mile', '\u00D6yk\u00FC', 'Zo\u00EB']);
  });

  test("times in the school's zone (the time-zone setting), with the offset in exports", async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk']);
    assert.equal(cli(store, ['serve', '--time-zone', '../etc/passwd']).status, 2);
    assert.match(cli(store, ['serve', '--time-zone', 'Nergens/Stad']).stderr, /no time zone/);
    // India keeps +05:30 all year: no summer time to make the test depend on the day.
    const server = await startServer(store, ['--time-zone', 'Asia/Kolkata']);
    const { c, me } = await pupil(server, codes.Anouk);
    const session = uuid();
    await c.post('/api/journal', { session, first: 1, lines: [...header(me), 'k 100 13'] });
    const utc = must(store, ['sessions', '2A']).split('\t')[2];
    const local = new Date(Date.parse(utc) + 5.5 * 3600 * 1000).toISOString();
    const t = await teacher(server, 'Jansen');
    const klas = await classPath(t, '2A');
    const anouk = (await t.get(klas)).text.match(/href="([^"]+)">Anouk</)[1];
    const page = (await t.get(anouk)).text;
    assert.ok(page.includes(`<td>${local.slice(0, 10)} ${local.slice(11, 16)}</td>`), page);
    assert.doesNotMatch(page, /UTC/);
    const tar = (await t.get(anouk + '/export')).bytes.toString();
    assert.ok(tar.includes(`;${local.slice(0, 10)} ${local.slice(11, 19)}+05:30;`), 'the export says its offset');
  });

  test('export everything about a pupil, delete a pupil, and the access log the admin reads', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V', 'Bram']);
    must(store, ['teacher', 'add', 'Beheer', '--admin'], 'wachtwoord-van-Beheer\n');
    const server = await startServer(store);
    const { c, me } = await pupil(server, codes['Anouk V']);
    const session = uuid();
    await c.post('/api/journal', { session, first: 1, lines: [...header(me), 'k 100 13'] });
    const t = await teacher(server, 'Jansen');
    const klas = await classPath(t, '2A');
    const anouk = (await t.get(klas)).text.match(/href="([^"]+)">Anouk V</)[1];
    const view = await t.get(anouk);
    assert.match(view.text, new RegExp(session));
    const tar = (await t.get(anouk + '/export')).bytes;
    const names = [];
    for (let at = 0; at + 512 <= tar.length && tar[at]; ) {
      const name = tar.subarray(at, at + 100).toString().replace(/\0.*$/s, '');
      const size = parseInt(tar.subarray(at + 124, at + 136).toString(), 8);
      names.push(name);
      if (name === 'leerling.csv') assert.match(tar.subarray(at + 512, at + 512 + size).toString(), /^\uFEFFleerling;klas;[^\n]*\r\nAnouk V;2A;/);
      if (name.endsWith('.weeglog')) assert.equal(tar.subarray(at + 512, at + 512 + size).toString(), must(store, ['journal', session]));
      at += 512 + Math.ceil(size / 512) * 512;
    }
    assert.deepEqual(names, [`journalen/${session}.weeglog`, 'leerling.csv']);

    const admin = await teacher(server, 'Beheer');
    const log = (await admin.get('/leraar/beheer/toegang')).text;
    assert.match(log, /<td>Jansen<\/td><td>Anouk V<\/td><td>alles gedownload<\/td>/);
    assert.match(log, /<td>Jansen<\/td><td>Anouk V<\/td><td>bekeken<\/td>/);
    assert.equal((await t.get('/leraar/beheer/toegang')).status, 403, 'a teacher does not read the log');

    assert.equal((await t.postForm(anouk + '/verwijderen', {})).status, 303, 'not without the confirmation');
    const gone = await t.postForm(anouk + '/verwijderen', { zeker: 'ja' });
    assert.match(gone.text, /Anouk V is verwijderd/);
    assert.equal(must(store, ['sessions', '2A']), '');
    assert.equal(cli(store, ['journal', session]).status, 1);
    assert.equal((await c.get('/api/me')).status, 401, 'her devices are signed out');
    assert.match((await admin.get('/leraar/beheer/toegang')).text, /\(verwijderd\)/);
  });

  test("every CSV in one form: ';', a BOM, numbers bare, a leading = + - @ never a formula", async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['=HYPERLINK("x")']);
    const server = await startServer(store);
    const { c, me } = await pupil(server, codes['=HYPERLINK("x")']);
    const session = uuid();
    await c.post('/api/journal', { session, first: 1, lines: [...header(me), 'k 100 13'] });
    const t = await teacher(server, 'Jansen');
    const klas = await classPath(t, '2A');
    const who = (await t.get(klas)).text.match(/href="([^"]+\/leerling\/[^"]+)"/)[1];
    const tar = (await t.get(who + '/export')).bytes;
    const size = parseInt(tar.subarray(124, 136).toString(), 8);
    let csv = '';
    for (let at = 0; at + 512 <= tar.length && tar[at]; ) {
      const name = tar.subarray(at, at + 100).toString().replace(/\0.*$/s, '');
      const n = parseInt(tar.subarray(at + 124, at + 136).toString(), 8);
      if (name === 'leerling.csv') csv = tar.subarray(at + 512, at + 512 + n).toString();
      at += 512 + Math.ceil(n / 512) * 512;
    }
    assert.ok(size > 0);
    const overview = (await t.get(klas + '/export.csv?tabel=overzicht')).text;
    for (const text of [csv, overview]) {
      assert.ok(text.startsWith('\uFEFF'), 'a BOM');
      assert.match(text, /\r\n"'=HYPERLINK\(""x""\)";/, 'the name guarded, quoted where it must be');
    }
    assert.match(csv, new RegExp(`;${session};[^;]*;[^;]*;6;`), 'the line count a bare number');
  });

  test('the privacy page and the pages carry the strict policy and no inline script', async () => {
    const store = newStore();
    classWith(store, 'Jansen', '2A', ['Bram']);
    const server = await startServer(store);
    const t = await teacher(server, 'Jansen');
    const privacy = await new Client(server.url).get('/privacy');
    assert.match(privacy.text, /<h2>Wat bewaard wordt<\/h2>[\s\S]*<h2>Waarom<\/h2>[\s\S]*<h2>Hoe lang<\/h2>/);
    for (const r of [privacy, await t.get('/leraar/'), await t.get(await classPath(t, '2A')), await t.get('/')]) {
      const csp = r.headers['content-security-policy'];
      assert.match(csp, /script-src 'self' 'wasm-unsafe-eval';/);
      assert.doesNotMatch(csp, /unsafe-inline/);
      assert.equal(r.headers['x-content-type-options'], 'nosniff');
      assert.equal(r.headers['x-frame-options'], 'DENY');
      assert.doesNotMatch(r.text, /<script(?![^>]*\ssrc=)[^>]*>/);
      assert.doesNotMatch(r.text, /\son[a-z]+="/);
    }
  });
});

describe('the admin', () => {
  const log = async (admin) => [...(await admin.get('/leraar/beheer/toegang')).text
    .matchAll(/<tr><td>[^<]*<\/td><td>([^<]*)<\/td><td>([^<]*)<\/td><td>([^<]*)<\/td><\/tr>/g)].map((m) => m.slice(1).join(' | '));

  test('on the command line: a password, a rename, a pupil moved with the work, a class and a teacher removed', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V', 'Bram']);
    classWith(store, 'Pieters', '3C', ['Karel']);
    must(store, ['teacher', 'add', 'Beheer', '--admin'], 'wachtwoord-van-Beheer\n');
    const server = await startServer(store);
    const anouk = await pupil(server, codes['Anouk V']);
    const bram = await pupil(server, codes.Bram);
    const [sa, sb] = [uuid(), uuid()];
    await anouk.c.post('/api/journal', { session: sa, first: 1, lines: header(anouk.me) });
    await bram.c.post('/api/journal', { session: sb, first: 1, lines: header(bram.me) });

    const old = await teacher(server, 'Jansen');
    must(store, ['teacher', 'password', 'Jansen'], 'een nieuw wachtwoord\n');
    assert.equal((await old.get('/api/me')).status, 401, 'signed out with the old password');
    await assert.rejects(new Client(server.url).loginTeacher('Jansen'));
    await new Client(server.url).loginTeacher('Jansen', 'een nieuw wachtwoord');
    assert.match(cli(store, ['teacher', 'password', 'Niemand'], 'een nieuw wachtwoord\n').stderr, /geen account/);
    assert.match(cli(store, ['teacher', 'password', 'Jansen'], 'kort\n').stderr, /minstens 8/);

    must(store, ['class', 'rename', '2A', '2B']);
    assert.equal((await anouk.c.get('/api/me')).json.pupil.class, '2B');
    assert.match(cli(store, ['class', 'rename', '2B', '3C']).stderr, /al een klas/);
    assert.equal(cli(store, ['class', 'rename', '2A', '2D']).status, 1);

    must(store, ['pupil', 'move', '2B', 'Anouk V', '3C']);
    assert.deepEqual(must(store, ['sessions', '3C']).split('\t').slice(0, 2), [sa, 'Anouk V']);
    assert.equal((await anouk.c.get('/api/me')).json.pupil.class, '3C', 'signed in still, in the new class');
    const pieters = await teacher(server, 'Pieters');
    const klas3C = await classPath(pieters, '3C');
    assert.equal((await pieters.get(`/api/klas/${klas3C.split('/').pop()}/sessie/${sa}`)).status, 200);
    // One pupil, one name: BRAM there is Bram's clash.
    must(store, ['pupil', 'add', '3C', 'BRAM']);
    assert.match(cli(store, ['pupil', 'move', '2B', 'Bram', '3C']).stderr, /al een leerling met de naam BRAM/);
    assert.match(cli(store, ['pupil', 'move', '2B', 'Niemand', '3C']).stderr, /no pupil Niemand/);

    const ask = cli(store, ['class', 'remove', '2B'], 'n\n');
    assert.equal(ask.status, 1);
    assert.match(ask.stderr, /Remove class 2B with its 1 pupils and their 1 sessions.*\nnothing removed/s);
    assert.equal(must(store, ['sessions', '2B']).split('\t')[0], sb);
    assert.equal(cli(store, ['class', 'remove', '2B']).status, 1, 'no answer: nothing removed');
    assert.match(must(store, ['class', 'remove', '2B', '--yes']), /removed class 2B with 1 pupils and 1 sessions/);
    assert.equal((await bram.c.get('/api/me')).status, 401, "the class's devices are signed out");
    assert.equal(cli(store, ['journal', sb]).status, 1);
    assert.equal(cli(store, ['sessions', '2B']).status, 1);

    const refused = cli(store, ['teacher', 'remove', 'Pieters']);
    assert.equal(refused.status, 1);
    assert.match(refused.stderr, /Pieters heeft nog klassen \(3C\)/);
    must(store, ['teacher', 'remove', 'Pieters', '--classes-to', 'Jansen']);
    assert.equal((await pieters.get('/api/me')).status, 401);
    const jansen = await teacher(server, 'Jansen').catch(() => null) ?? new Client(server.url);
    await jansen.loginTeacher('Jansen', 'een nieuw wachtwoord');
    assert.equal((await jansen.get(`/api/klas/${klas3C.split('/').pop()}/sessie/${sa}`)).status, 200, 'the heir has the class');

    const admin = await teacher(server, 'Beheer');
    const lines = await log(admin);
    const by = /^opdrachtregel \(\S+\) \| /;
    for (const what of ['- | nieuw wachtwoord voor Jansen', '- | klas 2A heet nu 2B', 'Anouk V | van klas 2B naar klas 3C',
      '- | klas 2B verwijderd, met 1 leerlingen en 1 sessies', '- | account Pieters verwijderd; klassen 3C naar Jansen']) {
      assert.ok(lines.some((l) => by.test(l) && l.replace(by, '') === what), `${what} in ${lines.join('\n')}`);
    }
    assert.ok(lines.includes('Pieters | Anouk V | journaal ' + sa), 'a removed account is still named in the log');
  });

  test('on the admin pages: the same work, refusals shown on the page, and no teacher gets there', async () => {
    const store = newStore();
    classWith(store, 'Jansen', '2A', ['Anouk V']);
    classWith(store, 'Pieters', '3C', ['Karel']);
    must(store, ['teacher', 'add', 'Beheer', '--admin'], 'wachtwoord-van-Beheer\n');
    const server = await startServer(store);
    const admin = await teacher(server, 'Beheer');
    const home = (await admin.get('/leraar/')).text;
    assert.match(home, /<td>2A<\/td><td>Jansen<\/td><td>1<\/td>/);
    const klas = (name) => home.match(new RegExp(`href="(/leraar/beheer/klas/[^"]+)">Klas ${name} beheren<`))[1];
    const account = (await admin.get('/leraar/beheer/leraar?naam=Jansen')).text;
    assert.match(account, /Deze klassen gaan naar<\/label><select id="opvolger" name="opvolger" required>/);

    assert.match((await admin.postForm('/leraar/beheer/wachtwoord', { naam: 'Jansen', wachtwoord: 'kort' })).text,
      /role="alert" class="notice">Een wachtwoord heeft minstens 8 tekens/);
    assert.match((await admin.postForm('/leraar/beheer/wachtwoord', { naam: 'Jansen', wachtwoord: 'nieuw-voor-Jansen' })).text,
      /Het wachtwoord van Jansen is vernieuwd/);
    const jansen = new Client(server.url);
    await jansen.loginTeacher('Jansen', 'nieuw-voor-Jansen');
    assert.equal((await jansen.get(klas('2A'))).status, 403, 'a teacher does not reach the admin pages');

    const page2A = (await admin.get(klas('2A'))).text;
    assert.match(page2A, /<option value="[^"]+">Anouk V<\/option>/);
    const anoukId = page2A.match(/<option value="([^"]+)">Anouk V</)[1];
    const to3C = page2A.match(/<option value="([^"]+)">3C \(Pieters\)</)[1];
    assert.match((await admin.postForm(klas('2A') + '/hernoemen', { klas: '3C' })).text, /role="alert" class="notice">Er is al een klas/);
    assert.match((await admin.postForm(klas('2A') + '/hernoemen', { klas: '2B' })).text, /Klas 2A heet nu 2B/);
    assert.match((await admin.postForm(klas('2A') + '/verplaatsen', { leerling: anoukId, naar: to3C })).text,
      /Anouk V zit nu in klas 3C/);
    assert.equal(must(store, ['sessions', '3C']), '');
    assert.match(must(store, ['pupil', 'add', '2B', 'Daan']), /^Daan\t/);
    assert.equal((await admin.postForm(klas('2A') + '/verwijderen', {})).status, 303, 'not without the confirmation');
    assert.match((await admin.postForm(klas('2A') + '/verwijderen', { zeker: 'ja' })).text,
      /Klas 2B is verwijderd, met 1 leerling en 0 sessies/);
    assert.equal(cli(store, ['sessions', '2B']).status, 1);

    assert.match((await admin.postForm('/leraar/beheer/verwijder-leraar', { naam: 'Pieters', zeker: 'ja' })).text,
      /role="alert" class="notice">Pieters heeft nog klassen \(3C\)/);
    assert.match((await admin.postForm('/leraar/beheer/verwijder-leraar', { naam: 'Pieters', zeker: 'ja', opvolger: 'Jansen' })).text,
      /Het account Pieters is verwijderd/);
    assert.match((await admin.postForm('/leraar/beheer/verwijder-leraar', { naam: 'Beheer', zeker: 'ja' })).text,
      /Je eigen account kun je niet verwijderen/);
    assert.match((await jansen.get('/leraar/')).text, />3C<\/a>/, 'the heir has the class');
    const lines = await log(admin);
    for (const what of ['Beheer | - | nieuw wachtwoord voor Jansen', 'Beheer | - | klas 2A heet nu 2B',
      'Beheer | Anouk V | van klas 2B naar klas 3C', 'Beheer | - | klas 2B verwijderd, met 1 leerlingen en 0 sessies',
      'Beheer | - | account Pieters verwijderd; klassen 3C naar Jansen']) {
      assert.ok(lines.includes(what), `${what} in ${lines.join('\n')}`);
    }
  });
});

describe('the privacy annex', () => {
  test('names every column of the store, and none that is not there', () => {
    const store = newStore();
    classWith(store, 'Jansen', '2A', ['Bram']);
    const columns = storeKind === 'postgres'
      ? psql(store.url, "SELECT table_name || '.' || column_name FROM information_schema.columns WHERE table_schema = current_schema()")
      : sql(store, "SELECT m.name || '.' || p.name FROM sqlite_master m JOIN pragma_table_info(m.name) p WHERE m.type = 'table' " +
        "AND m.name NOT LIKE 'sqlite_%'");
    const stored = new Set(columns.trim().split('\n'));
    const annex = fs.readFileSync(new URL('../../docs/privacy.md', import.meta.url), 'utf8');
    const named = new Set([...annex.matchAll(/^\| `(\w+\.\w+)` \|/gm)].map((m) => m[1]));
    assert.deepEqual([...stored].filter((c) => !named.has(c)).sort(), [], 'columns docs/privacy.md does not describe');
    assert.deepEqual([...named].filter((c) => !stored.has(c)).sort(), [], 'columns docs/privacy.md names that the store has not');
  });
});

describe('the attack table: each refused with nothing changed', () => {
  test("another class's data by changing an id; a pupil's token on a teacher's page; CSRF from another origin", async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
    classWith(store, 'Pieters', '3C', ['Karel']);
    const server = await startServer(store);
    const jansen = await teacher(server, 'Jansen');
    const pieters = await teacher(server, 'Pieters');
    const klasA = await classPath(jansen, '2A');
    const anouk = (await jansen.get(klasA)).text.match(/href="([^"]+)">Anouk V</)[1];
    const before = must(store, ['scores', '2A']);
    const idA = klasA.split('/').pop();
    for (const r of [await pieters.get(klasA), await pieters.get(anouk), await pieters.get(anouk + '/export'),
      await pieters.get(klasA + '/WEEGFILE.DAT'), await pieters.postForm(klasA + '/scores-wissen', { zeker: 'ja' }),
      await pieters.postForm(anouk + '/verwijderen', { zeker: 'ja' }), await pieters.get(`/api/klas/${idA}/live`)]) {
      assert.equal(r.status, 404);
      assert.doesNotMatch(r.text, /Anouk/);
    }
    const { c } = await pupil(server, codes['Anouk V']);
    for (const r of [await c.get(klasA), await c.get('/leraar/beheer/toegang'), await c.get(`/api/klas/${idA}/live`),
      await c.postForm('/leraar/klassen', { klas: 'Gekaapt' })]) {
      assert.equal(r.status, 403);
    }
    const evil = new Client(server.url, { origin: 'http://evil.example' });
    evil.cookie = jansen.cookie;
    evil.csrf = jansen.csrf;
    assert.equal((await evil.postForm(klasA + '/scores-wissen', { zeker: 'ja' })).status, 403);
    const noToken = new Client(server.url);
    noToken.cookie = jansen.cookie;
    assert.equal((await noToken.request('POST', klasA + '/scores-wissen', { form: { zeker: 'ja' } })).status, 403);
    const crossSite = await noToken.request('POST', '/leraar/klassen', {
      form: { klas: 'X', csrf: jansen.csrf }, headers: { 'sec-fetch-site': 'cross-site', origin: '' },
    });
    assert.equal(crossSite.status, 403);
    assert.equal(must(store, ['scores', '2A']), before);
    assert.equal(must(store, ['pupil', 'add', '2A', 'Nog een']).split('\t')[0], 'Nog een');
    assert.equal(cli(store, ['sessions', 'Gekaapt']).status, 1);
  });

  test('1,000 wrong codes: answered slowly, then refused unchecked, while another address signs in', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
    const server = await startServer(store);
    const c = new Client(server.url);
    const answers = await Promise.all(Array.from({ length: 1000 }, (_, i) => c.post('/api/login', { code: wrongCode(i) })));
    const statuses = new Map();
    for (const r of answers) statuses.set(r.status, (statuses.get(r.status) || 0) + 1);
    assert.deepEqual([...statuses.keys()].sort(), [401, 429]);
    assert.ok(statuses.get(429) > 900);
    assert.ok(answers.filter((r) => r.status === 429).every((r) => Number(r.headers['retry-after']) >= 1));
    assert.equal(c.cookie, '');
    const elsewhere = new Client(server.url, { localAddress: '127.0.0.2' });
    assert.equal((await elsewhere.post('/api/login', { code: codes['Anouk V'] })).status, 200);
    assert.equal((await c.post('/api/login', { code: codes['Anouk V'] })).status, 200, 'and a right code from there too');
  });

  test('a 100 MB body, a damaged journal, SQL and HTML in names, .. in a static path', async () => {
    const store = newStore();
    const evilName = `Robert'); DROP TABLE pupils;-- <script>alert("x")</script>`;
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V', evilName]);
    const server = await startServer(store);
    const { c, me } = await pupil(server, codes['Anouk V']);
    const huge = await c.request('POST', '/api/journal', {
      body: Buffer.alloc(100 * 1024 * 1024, 0x20), headers: { 'content-type': 'application/json' },
    }).catch((e) => ({ status: 'closed', error: e }));
    assert.ok(huge.status === 413 || huge.status === 'closed', String(huge.status));
    const session = uuid();
    assert.equal((await c.post('/api/journal', { session, first: 1, lines: header(me) })).status, 200);
    for (const lines of [['k 10'], ['weeg-journal 1 weeg'], ['k 1 13 14 15'], ['k 1 13\nk 2 13'], ['zz 1']]) {
      const r = await c.post('/api/journal', { session, first: 6, lines });
      assert.equal(r.status, 422, lines.join('|'));
      assert.match(r.json.error, /^regel \d+: /);
    }
    // A key a year after the one before: no host waits that long, so no replay need.
    const late = await c.post('/api/journal', { session, first: 6, lines: ['k 31535999000 13'] });
    assert.equal(late.status, 422);
    assert.equal(late.json.error, 'regel 6: comes more than 24 hours after the line before');
    assert.equal(must(store, ['journal', session]), header(me).join('\n') + '\n');
    assert.equal((await c.post('/api/journal', { session, first: 6, lines: ['k 1 13'] })).json.acked, 6);

    const evil = await pupil(server, codes[evilName]);
    assert.equal(evil.me.pupil.name, evilName);
    const t = await teacher(server, 'Jansen');
    const page = (await t.get(await classPath(t, '2A'))).text;
    assert.ok(page.includes('Robert&#39;); DROP TABLE pupils;-- &lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;'));
    assert.ok(!page.includes('<script>alert'));
    assert.equal(must(store, ['sessions', '2A']).trim().split('\n').length, 1);

    for (const target of ['/../etc/passwd', '/%2e%2e/etc/passwd', '/..%2f..%2fetc%2fpasswd', '/.%2e/weegklas.db',
      '//etc/passwd', '/..', '/.hidden']) {
      const r = await c.get(target);
      assert.ok(r.status === 404 || r.status === 400, `${target}: ${r.status}`);
      assert.doesNotMatch(r.text, /root:/);
    }
    const me2 = await c.get('/api/me');
    assert.equal(me2.status, 200, 'the server still serves');
  });

  test('errors never show SQL or a stack trace', async () => {
    const store = newStore();
    classWith(store, 'Jansen', '2A', ['Anouk V']);
    const server = await startServer(store);
    const c = new Client(server.url);
    for (const r of [await c.post('/api/login', 'not json'), await c.request('POST', '/api/login', { body: '{"code":' }),
      await c.get('/api/nothing'), await c.post('/api/login', { code: "' OR 1=1 --" })]) {
      assert.ok(r.status >= 400 && r.status < 500);
      assert.ok(r.json && typeof r.json.error === 'string');
      assert.doesNotMatch(r.text, /SELECT|sqlite|postgres|\.cpp|std::/i);
    }
  });
});

describe('TLS and a reverse proxy', () => {
  test('under TLS the cookie is Secure and the origin https; forwarded headers count only from the trusted proxy', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
    const dir = tempDir('tls');
    const made = spawnSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', path.join(dir, 'key.pem'),
      '-out', path.join(dir, 'cert.pem'), '-days', '2', '-subj', '/CN=127.0.0.1']);
    assert.equal(made.status, 0, String(made.stderr));
    const tls = await startServer(store, ['--tls-cert', path.join(dir, 'cert.pem'), '--tls-key', path.join(dir, 'key.pem')]);
    assert.match(tls.url, /^https:\/\/127\.0\.0\.1:\d+$/);
    const c = new Client(tls.url);
    const login = await c.post('/api/login', { code: codes['Anouk V'] });
    assert.equal(login.status, 200);
    assert.match(login.headers['set-cookie'][0], /; Secure/);
    assert.match(login.headers['strict-transport-security'], /max-age=/);
    assert.equal((await c.post('/api/logout', {}, { headers: { origin: tls.url.replace('https', 'http') } })).status, 403);
    await tls.stop();
    assert.notEqual((await startServer(store, ['--tls-cert', path.join(dir, 'none.pem'), '--tls-key', path.join(dir, 'key.pem')])
      .catch((e) => e)).message.match(/certificate or key cannot be used/), null);

    let guess = 0;
    const wrong = (client, forwarded) => client.post('/api/login', { code: wrongCode(++guess) },
      { headers: { 'x-forwarded-for': forwarded } });
    // Past the free tries a few wrong answers are held; the next is refused at once.
    const flood = async (client, forwarded) => {
      for (let i = 0; i < 20; ++i) assert.equal((await wrong(client, forwarded(i))).status, 401);
      const tries = Array.from({ length: 8 }, (_, i) => wrong(client, forwarded(20 + i)));
      for (const t of tries) t.catch(() => {});
      return Promise.any(tries.map((t) => t.then((r) => (r.status === 429 ? 429 : Promise.reject(r.status)))))
        .catch(() => 'never refused');
    };
    const proxied = await startServer(store, ['--trusted-proxy', '127.0.0.1']);
    const proxy = new Client(proxied.url);
    assert.equal(await flood(proxy, () => '192.0.2.7, 10.0.0.1'), 429, 'the forwarded address waits');
    assert.equal((await wrong(proxy, '10.0.0.2')).status, 401, 'another pupil behind the proxy does not');
    const viaHttps = await proxy.post('/api/login', { code: codes['Anouk V'] },
      { headers: { 'x-forwarded-for': '10.0.0.3', 'x-forwarded-proto': 'https', origin: proxied.url.replace('http', 'https') } });
    assert.equal(viaHttps.status, 200);
    assert.match(viaHttps.headers['set-cookie'][0], /; Secure/);
    const other = new Client(proxied.url, { localAddress: '127.0.0.5' });
    assert.equal(await flood(other, (i) => `10.0.1.${i}`), 429, 'an untrusted peer cannot pick its address');
  });
});

describe('journals from desktops, retention, backups', () => {
  test('import: names matched, unknown listed, nothing guessed, the same file twice adds nothing', () => {
    const store = newStore();
    classWith(store, 'Jansen', '2A', ['Anouk V', 'Bram']);
    const dir = tempDir('logs-' + Math.random().toString(36).slice(2));
    const journal = (name, key) => ['weeg-journal 1 weeg', 'start 36000000', 'date 2026-11-02 09:15:00',
      `pupil ${name.replace(/ /g, '%20')}`, `k 1000 ${key}`, 'e 3000 0 x', ''].join('\n');
    fs.writeFileSync(path.join(dir, 'a.weeglog'), journal('Anouk V', 13));
    fs.writeFileSync(path.join(dir, 'b.weeglog'), journal('anouk v', 13));
    fs.writeFileSync(path.join(dir, 'c.weeglog'), journal('Bram', 27));
    fs.writeFileSync(path.join(dir, 'd.weeglog'), 'weeg-journal 1 weeg\nstart 1\nk x\n');
    fs.writeFileSync(path.join(dir, 'notes.txt'), 'not a journal');
    const first = cli(store, ['import', dir, '--class', '2A']);
    assert.equal(first.status, 1, 'unknown names and damage are reported');
    assert.match(first.stdout, /^unknown\tanouk v\t.*b\.weeglog$/m);
    assert.match(first.stdout, /^damaged\t.*d\.weeglog\tline 3: /m);
    assert.match(first.stdout, /2 added, 0 already there, 1 unknown name, 1 damaged/);
    const again = cli(store, ['import', dir, '--class', '2A']);
    assert.match(again.stdout, /0 added, 2 already there/);
    const sessions = must(store, ['sessions', '2A']).trim().split('\n').map((l) => l.split('\t'));
    assert.deepEqual(sessions.map((s) => s[1]).sort(), ['Anouk V', 'Bram']);
    const anouk = sessions.find((s) => s[1] === 'Anouk V');
    assert.equal(must(store, ['journal', anouk[0]]), journal('Anouk V', 13));
    assert.match(anouk[2], /^2026-11-02T/);
    assert.equal(cli(store, ['import', dir, '--class', 'Geen']).status, 1);
  });

  test('purge: sessions before the set date go, the rest stays; the default is the last 1 August', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
    const dir = tempDir('old-' + Math.random().toString(36).slice(2));
    fs.writeFileSync(path.join(dir, 'old.weeglog'),
      'weeg-journal 1 weeg\nstart 1\ndate 2024-03-01 10:00:00\npupil Anouk%20V\nk 5 13\n');
    // Imported long ago: not added to since.
    const importOld = () => {
      must(store, ['import', dir, '--class', '2A']);
      sql(store, "UPDATE sessions SET updated = started WHERE source = 'import'");
    };
    let server = await startServer(store);
    const { c, me } = await pupil(server, codes['Anouk V']);
    assert.equal((await c.post('/api/journal', { session: uuid(), first: 1, lines: header(me) })).status, 200);
    importOld();
    await server.stop();
    // The server purges at its start (and daily).
    server = await startServer(store);
    while (must(store, ['sessions', '2A']).trim().split('\n').length !== 1) await new Promise((r) => setTimeout(r, 20));
    importOld();
    assert.equal(must(store, ['sessions', '2A']).trim().split('\n').length, 2);
    assert.equal(cli(store, ['purge']).status, 2, 'not on a terminal: only with --yes');
    assert.match(must(store, ['purge', '--yes']), /^1 sessions deleted \(begun before \d{4}-08-01T00:00:00Z\)/);
    assert.equal(must(store, ['sessions', '2A']).trim().split('\n').length, 1);
    assert.match(must(store, ['purge', '--before', '2999-01-01', '--yes']), /^1 sessions deleted/);
    assert.equal(must(store, ['sessions', '2A']), '');
    assert.equal(cli(store, ['purge', '--before', 'morgen']).status, 2);
  });

  test('backup while serving and restore (SQLite); PostgreSQL points to pg_dump', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
    const file = path.join(tempDir('backup'), `copy-${storeKind}-${Math.random()}.db`);
    if (storeKind === 'postgres') {
      assert.match(cli(store, ['backup', file]).stderr, /pg_dump/);
      return;
    }
    const server = await startServer(store);
    const { c, me } = await pupil(server, codes['Anouk V']);
    const session = uuid();
    await c.post('/api/journal', { session, first: 1, lines: header(me) });
    assert.match(must(store, ['backup', file]), /backup in/);
    assert.equal((fs.statSync(file).mode & 0o777), 0o600);
    await c.post('/api/journal', { session, first: 6, lines: ['k 10 13'] });
    await server.stop();
    const restored = { args: ['--data', tempDir('restored-' + Math.random().toString(36).slice(2))] };
    must(restored, ['restore', file]);
    assert.equal(must(restored, ['journal', session]), header(me).join('\n') + '\n');
    assert.equal((await startServer(restored).then(async (s) => {
      const r = await new Client(s.url).post('/api/login', { code: codes['Anouk V'] });
      await s.stop();
      return r.status;
    })), 200);
    assert.equal(cli(restored, ['restore', path.join(tempDir('backup'), 'nothing.db')]).status, 1);
  });
});

describe('live news for the teacher', () => {
  test('a line arrived: an event on the class stream, also from another process (PostgreSQL)', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
    const one = await startServer(store);
    const two = storeKind === 'postgres' ? await startServer(store) : one;
    const t = await teacher(one, 'Jansen');
    const klas = await classPath(t, '2A');
    const id = klas.split('/').pop();
    // The dashboard's reading: classes, a class, a session's journal.
    assert.deepEqual((await t.get('/api/klas')).json.classes.map((k) => [k.id, k.name, k.pupils]), [[id, '2A', 1]]);
    const events = [];
    const stream = await new Promise((resolve, reject) => {
      const u = new URL(one.url);
      const req = (globalThis.__http ??= awaitImport()).then((http) => {
        const r = http.request({ host: u.hostname, port: u.port, path: `/api/klas/${id}/live`, headers: { cookie: t.cookie } },
          (res) => {
            assert.equal(res.headers['content-type'], 'text/event-stream');
            res.on('data', (d) => events.push(d.toString()));
            resolve({ res, r });
          });
        r.on('error', reject);
        r.end();
      });
      void req;
    });
    const { c, me } = await pupil(two, codes['Anouk V']);
    const session = uuid();
    // The listener may need a moment to subscribe: send until the news shows.
    let first = 1;
    const lines = header(me);
    for (let i = 0; i < 200 && !events.join('').includes(session); ++i) {
      const r = await c.post('/api/journal', { session, first, lines: i === 0 ? lines : [`k 10 13`] });
      first = r.json.acked + 1;
      await new Promise((res) => setTimeout(res, 25));
    }
    const text = events.join('');
    const overview = (await t.get(`/api/klas/${id}`)).json;
    assert.equal(overview.pupils[0].id, me.pupil.id);
    assert.equal(overview.sessions[0].id, session);
    assert.equal((await t.get(`/api/klas/${id}/sessie/${session}`)).text, must(store, ['journal', session]));
    const stranger = new Client(one.url);
    must(store, ['teacher', 'add', 'Ander'], 'wachtwoord-van-Ander\n');
    await stranger.loginTeacher('Ander');
    assert.deepEqual((await stranger.get('/api/klas')).json.classes, []);
    for (const target of [`/api/klas/${id}`, `/api/klas/${id}/sessie/${session}`]) {
      assert.equal((await stranger.get(target)).status, 404);
    }
    assert.match(text, new RegExp(`event: line\ndata: \\{"session":"${session}","pupil":"${me.pupil.id}","lines":\\d+\\}`));
    stream.r.destroy();
  });
});

describe('live replays', () => {
  test("a watched pupil's 100 fresh sessions (a day's quota) leave one live replay: the newest", async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
    const server = await startServer(store);
    const t = await teacher(server, 'Jansen');
    const id = (await classPath(t, '2A')).split('/').pop();
    const threads = () => fs.readdirSync(`/proc/${server.proc.pid}/task`).length;
    let events = '';
    const u = new URL(server.url);
    const http = await awaitImport();
    const stream = await new Promise((resolve, reject) => {
      const r = http.request({ host: u.hostname, port: u.port, path: `/api/klas/${id}/live`, headers: { cookie: t.cookie } },
        (res) => { res.on('data', (d) => { events += d.toString(); }); resolve(r); });
      r.on('error', reject);
      r.end();
    });
    const { c, me } = await pupil(server, codes['Anouk V']);
    const before = threads();
    let session = '';
    for (let i = 0; i < 100; ++i) {
      session = uuid();
      assert.equal((await c.post('/api/journal', { session, first: 1, lines: [...header(me), 'k 500 13'] })).status, 200);
    }
    const tileOf = (s) => new RegExp(`event: tile\ndata: \\{[^\n]*"session":"${s}"[^\n]*"lines":6\\}`);
    for (const end = Date.now() + 20000; !tileOf(session).test(events) || threads() > before + 1;) {
      assert.ok(Date.now() < end, `the newest session's tile, ${threads()} threads (${before} before)`);
      await new Promise((r) => setTimeout(r, 50));
    }
    stream.destroy();
  });
});

async function awaitImport() { return (await import('node:http')).default; }
