// What each pupil masters, worked out by the server from the stored
// journals, is the grid weeg --report makes of the same journals; a
// pupil's page has the skills over the weeks, and the CSV its table.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, test } from 'node:test';
import { Client, classWith, cleanUp, encodeName, newStore, startServer, tempDir } from './klas.mjs';

after(cleanUp);

// At 10:00 exercise 1 poses -9x = -18: a zero three times, or -9 at once.
const zeros = '{Enter}{wait 250}{Enter}31{Enter}{wait 4000}0{Enter}{Enter}{wait 2660}0{Enter}{Enter}' +
  '{wait 3300}0{Enter}{Enter}{wait 160}{Esc}{Esc}9';
const right = '{Enter}{wait 250}{Enter}31{Enter}{wait 3000}-9{Enter}{Enter}{Enter}{Esc}{Esc}9';
// Exercise 4 at 10:00: its first term chosen wrongly twice, then Esc.
const sorting = '{Enter}{wait 250}{Enter}34{Enter}{wait 2000}{Right}{Enter}{Enter}{Right}{Right}{Enter}{Enter}{Esc}{Esc}9';

function record(dir, name, keys) {
  const file = path.join(dir, name);
  const r = spawnSync(process.env.WEEG, ['--headless', '--clock', '10:00:00.00', '--keys', keys, '--record', file],
    { cwd: dir, encoding: 'utf8', timeout: 60000 });
  assert.equal(r.status, 0, r.stderr);
  return fs.readFileSync(file, 'utf8').trimEnd().split('\n');
}

// The journal as a pupil's page sends it, with the pupil's name and id.
function asPupil(lines, me, date) {
  const body = lines.filter((l) => !/^(pupil|pupil-id|date) /.test(l));
  return [body[0], body[1], `date ${date} 10:00:00`, `pupil ${encodeName(me.pupil.name)}`, `pupil-id ${me.pupil.id}`,
    ...body.slice(2)];
}

// The grid's rows: the pupil's name, then each cell's level and chance.
function grid(html) {
  const table = html.match(/<table class="vaardigheden">[\s\S]*?<\/table>/);
  assert.ok(table, 'a skills grid');
  return [...table[0].matchAll(/<tr><th scope="row">([\s\S]*?)<\/th>([\s\S]*?)<\/tr>/g)].map(([, head, cells]) => [
    head.replace(/<[^>]*>/g, ''),
    ...[...cells.matchAll(/<td class="([^"]+)"(?: data-kans="([^"]+)")?/g)].map(([, level, kans]) => `${level} ${kans ?? ''}`),
  ]);
}

// The first tile of the pupil's on the class's live stream that pleases.
function firstTile(base, cookie, klas, pupil, pleases) {
  return new Promise((resolve, reject) => {
    const url = new URL(`/api/klas/${klas}/live`, base);
    const req = http.get({ host: url.hostname, port: url.port, path: url.pathname, headers: { cookie } }, (res) => {
      let buffer = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => {
        buffer += chunk;
        for (let end; (end = buffer.indexOf('\n\n')) >= 0; buffer = buffer.slice(end + 2)) {
          const event = buffer.slice(0, end);
          const data = event.match(/^event: tile\ndata: (.*)$/m);
          if (!data) continue;
          const tile = JSON.parse(data[1]);
          if (tile.pupil === pupil && pleases(tile)) {
            req.destroy();
            resolve(tile);
            return;
          }
        }
      });
    });
    req.on('error', reject);
    setTimeout(() => { req.destroy(); reject(new Error('no such tile in 30 s')); }, 30000).unref();
  });
}

test('the server shows the grid weeg --report makes of the same journals', async () => {
  const dir = tempDir('skills');
  const journals = { zeros: record(dir, 'zeros.weeglog', zeros), right: record(dir, 'right.weeglog', right),
    sorting: record(dir, 'sorting.weeglog', sorting) };
  const store = newStore();
  const codes = classWith(store, 'Jansen', '2A', ['Anouk', 'Bram', 'Chris']);
  const server = await startServer(store);
  const plan = { Anouk: [['zeros', '2026-11-02'], ['right', '2026-11-16']], Bram: [['right', '2026-11-09'],
    ['sorting', '2026-11-10']], Chris: [] };
  const reportDir = path.join(dir, 'klas');
  fs.mkdirSync(reportDir);
  for (const [name, sessions] of Object.entries(plan)) {
    const c = new Client(server.url);
    const me = await c.loginPupil(codes[name]);
    for (const [which, date] of sessions) {
      const lines = asPupil(journals[which], me, date);
      const r = await c.post('/api/journal', { session: randomUUID(), first: 1, lines });
      assert.equal(r.status, 200, r.text);
      fs.writeFileSync(path.join(reportDir, `${date}-${name}.weeglog`), lines.join('\n') + '\n');
    }
  }
  const t = new Client(server.url);
  await t.loginTeacher('Jansen');
  const klas = (await t.get('/leraar/')).text.match(/href="(\/leraar\/klas\/[^"]+)">2A</)[1];
  const page = await t.get(klas + '/voortgang');
  assert.equal(page.status, 200);
  const shown = grid(page.text);

  const out = path.join(dir, 'klas.html');
  const r = spawnSync(process.env.WEEG, ['--report', reportDir, '--html', out], { encoding: 'utf8', timeout: 60000 });
  assert.equal(r.status, 0, r.stderr);
  const made = grid(fs.readFileSync(out, 'utf8'));
  // Chris has no session: on the class's page only, with nothing practised.
  assert.deepEqual(shown.filter((row) => row[0] !== 'Chris'), made);
  assert.deepEqual(shown.find((row) => row[0] === 'Chris').slice(1), Array(8).fill('niet-geoefend '));
  // Anouk's zeros took dividing both sides from 0.30 to 0.19, her -9 at once
  // up to 0.73 (and the divisor, not judged by a zero, from 0.30 to 0.83); the
  // term Bram chose wrongly shows in sorting.
  const anouk = made.find((row) => row[0] === 'Anouk');
  assert.equal(anouk[5], 'bijna 0.725');
  assert.equal(anouk[4], 'bijna 0.825');
  const bram = made.find((row) => row[0] === 'Bram');
  assert.match(bram[2], /^nog-niet /);

  // A pupil's page: the skills now and per week; the CSV of the grid.
  const anoukPage = await t.get(page.text.match(/href="([^"]+\/voortgang)">Anouk</)[1]);
  assert.match(anoukPage.text, /<table class="vaardigheden weken">[\s\S]*2026-W45[\s\S]*2026-W47/);
  const csv = await t.get(klas + '/export.csv?tabel=vaardigheden');
  assert.equal(csv.status, 200);
  const rows = csv.text.replace(/^\uFEFF/, '').trimEnd().split('\r\n');
  assert.match(rows[0], /^leerling;klas;herkennen \(%\);/);
  assert.match(rows.find((l) => l.startsWith('Anouk;')), /^Anouk;2A;;;;8\d;\d+;/);

  // Anouk at work again: her tile's weakest skill counts her earlier sessions
  // too (this one alone would leave both division skills even).
  const anoukDevice = new Client(server.url);
  const anoukMe = await anoukDevice.loginPupil(codes.Anouk);
  const going = asPupil(journals.right, anoukMe, '2026-11-23').filter((l) => !/^e /.test(l));
  assert.equal((await anoukDevice.post('/api/journal', { session: randomUUID(), first: 1, lines: going })).status, 200);
  const tile = await firstTile(server.url, t.cookie, klas.split('/').pop(), anoukMe.pupil.id,
    (x) => x.live && x.weakest);
  assert.equal(tile.weakest, 'beide leden delen');
});
