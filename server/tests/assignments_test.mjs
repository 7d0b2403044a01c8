// The teacher steers the lesson, against a real weegklas: assignments set
// by the command line and the teacher's form, progress from the replayed
// journals (a session sent later, as an offline page does, counts), late,
// the pupil's line and the export's sheet; "Pauze voor iedereen" as the
// pupils' pages ask it; the projector's pages without names.
import { randomUUID } from 'node:crypto';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Client, classWith, cleanUp, cli, encodeName, must, newStore, startServer, tempDir } from './klas.mjs';

after(cleanUp);

// A whole series of exercise 1 (every equation answered 0 three times), then the quiz left at once.
const wholeKeys = '{Enter}{wait 250}{Enter}31{Enter}' + '0{Enter}{Enter}0{Enter}{Enter}0{Enter}{Enter}{Enter}'.repeat(5) +
  'n{Esc}9';
let whole;
before(() => {
  const dir = tempDir('record');
  const file = path.join(dir, 'whole.weeglog');
  const r = spawnSync(process.env.WEEG, ['--headless', '--clock', '10:00:00.00', '--keys', wholeKeys, '--record', file],
    { cwd: dir, encoding: 'utf8', timeout: 60000 });
  assert.equal(r.status, 0, r.stderr);
  whole = fs.readFileSync(file, 'utf8').trimEnd().split('\n');
});

function journalFor(me, date) {
  const body = whole.filter((l) => !/^(pupil|pupil-id|date) /.test(l));
  return [body[0], body[1], `date ${date} 10:00:00`, `pupil ${encodeName(me.pupil.name)}`, `pupil-id ${me.pupil.id}`,
    ...body.slice(2)];
}

async function work(server, code, date) {
  const c = new Client(server.url);
  const me = await c.loginPupil(code);
  const r = await c.post('/api/journal', { session: randomUUID(), first: 1, lines: journalFor(me, date) });
  assert.equal(r.status, 200, r.text);
  return c;
}

const lines = (store) => must(store, ['assignments', '2A']).trim().split('\n').map((l) => l.split('\t'));

describe('assignments', () => {
  test('the command line checks what it is given', () => {
    const store = newStore();
    classWith(store, 'Jansen', '2A', ['Bram']);
    for (const [args, why] of [
      [['--exercise', '5', '--times', '2'], /oefening is 1 tot 4/],
      [['--exercise', '1', '--times', '2', '--quiz', '3'], /one of --times/],
      [['--quiz', '99'], /doel is 1 tot/],
      [['--level', '16'], /doel is 1 tot 15/],
      [['--times', '2'], /go with --exercise/],
      [['--quiz', '3', '--due', '2027-02-30'], /JJJJ-MM-DD/],
      [['--quiz', '3', '--from', '2027-03-01'], /na de datum/],
      [['--quiz', '3', '--pupils', 'Niemand'], /no pupil Niemand/],
    ]) {
      const full = args.includes('--due') ? args : [...args, '--due', '2027-02-01'];
      const r = cli(store, ['assign', '2A', ...full]);
      assert.notEqual(r.status, 0, args.join(' '));
      assert.match(r.stderr, why, args.join(' '));
    }
    assert.equal(must(store, ['assignments', '2A']), '');
  });

  test('done in two sessions, one sent later; late; the pupil sees what is open; the sheet', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk', 'Bram', 'Cas']);
    must(store, ['assign', '2A', '--exercise', '1', '--times', '2', '--from', '2026-01-01', '--due', '2099-01-01']);
    must(store, ['assign', '2A', '--quiz', '3', '--pupils', 'Bram,Cas', '--from', '2020-01-01', '--due', '2020-06-30']);
    must(store, ['assign', '2A', '--exercise', '1', '--times', '1', '--from', '2020-01-01', '--due', '2020-06-30',
      '--pupils', 'Cas']);
    const server = await startServer(store);
    const anouk = await work(server, codes.Anouk, '2027-01-02');
    let open = (await anouk.get('/api/opdrachten')).json.assignments;
    assert.equal(open.length, 1);
    assert.match(open[0].text, /^Opdracht: oefening 1, 2 keer, vóór donderdag 1 januari 2099 — 1 van 2 gedaan$/);
    assert.deepEqual(lines(store).filter((l) => l[0] === 'Anouk'),
      [['Anouk', 'oefening 1, 2 keer by 2099-01-01', 'no', 'yes', 'no']]);
    // The second series comes in later, done on an earlier day (offline).
    await work(server, codes.Anouk, '2026-12-30');
    open = (await anouk.get('/api/opdrachten')).json.assignments;
    assert.deepEqual(open, []);
    // Cas did his exercise after the due day: done, late; Bram did nothing: late.
    await work(server, codes.Cas, '2020-09-01');
    assert.deepEqual(lines(store), [
      ['Bram', 'theorietoets, 3 goed by 2020-06-30', 'no', 'no', 'yes'],
      ['Cas', 'theorietoets, 3 goed by 2020-06-30', 'no', 'no', 'yes'],
      ['Cas', 'oefening 1, 1 keer by 2020-06-30', 'yes', 'yes', 'yes'],
      ['Anouk', 'oefening 1, 2 keer by 2099-01-01', 'yes', 'yes', 'no'],
      ['Bram', 'oefening 1, 2 keer by 2099-01-01', 'no', 'no', 'no'],
      ['Cas', 'oefening 1, 2 keer by 2099-01-01', 'no', 'no', 'no'],
    ]);
    const bram = new Client(server.url);
    await bram.loginPupil(codes.Bram);
    assert.deepEqual((await bram.get('/api/opdrachten')).json.assignments.map((a) => [a.text, a.late]), [
      ['Opdracht: theorietoets, 3 goed, vóór dinsdag 30 juni 2020 — 0 van 3 goed', true],
      ['Opdracht: oefening 1, 2 keer, vóór donderdag 1 januari 2099 — 0 van 2 gedaan', false],
    ]);

    const jansen = new Client(server.url);
    await jansen.loginTeacher('Jansen');
    const id = (await jansen.get('/api/klas')).json.classes[0].id;
    const page = (await jansen.get(`/leraar/klas/${id}/opdrachten`)).text;
    assert.match(page, /oefening 1, 2 keer, vóór donderdag 1 januari 2099[\s\S]*Klaar: 1, bezig: 0, niet begonnen: 2, te laat: 0/);
    assert.match(page, /<td>Cas<\/td><td>1 van 1 gedaan<\/td><td>klaar, te laat<\/td>/);
    assert.match(page, /<td>Bram<\/td><td>0 van 3 goed<\/td><td>te laat<\/td>/);
    const csv = (await jansen.get(`/leraar/klas/${id}/export.csv?tabel=opdrachten`)).text;
    assert.match(csv, /\nAnouk;"oefening 1, 2 keer";2026-01-01;2099-01-01;2 van 2 gedaan;ja;ja;nee\r\n/);
    const book = await jansen.get(`/leraar/klas/${id}/export.xlsx`);
    assert.equal(book.status, 200);
    const file = path.join(tempDir('export'), 'klas.xlsx');
    fs.writeFileSync(file, book.bytes);
    const read = spawnSync(fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3', ['-c', `
import json, sys, openpyxl
s = openpyxl.load_workbook(sys.argv[1])['Opdrachten']
print(json.dumps([[str(c) for c in row] for row in s.iter_rows(values_only=True)]))`, file], { encoding: 'utf8' });
    assert.equal(read.status, 0, read.stderr);
    const sheet = JSON.parse(read.stdout);
    assert.deepEqual(sheet[0], ['Leerling', 'Opdracht', 'Vanaf', 'Voor', 'Voortgang', 'Begonnen', 'Klaar', 'Te laat']);
    assert.equal(sheet.length, 7);
    await server.stop();
  });

  test("the teacher's form sets one for chosen pupils; and removes it", async () => {
    const store = newStore();
    classWith(store, 'Jansen', '2A', ['Anouk', 'Bram']);
    const server = await startServer(store);
    const jansen = new Client(server.url);
    await jansen.loginTeacher('Jansen');
    const id = (await jansen.get('/api/klas')).json.classes[0].id;
    const base = `/leraar/klas/${id}/opdrachten`;
    const bram = (await jansen.get(base)).text.match(/name="leerling" value="([^"]+)"><label[^>]*>Bram</)[1];
    const form = { soort: 'niveau', doel: '4', vanaf: '2027-01-04', voor: '2027-01-15', leerling: bram };
    assert.equal((await jansen.postForm(base, { ...form, doel: '40' })).status, 400);
    assert.equal(must(store, ['assignments', '2A']), '');
    const r = await jansen.postForm(base, form);
    assert.equal(r.status, 303);
    assert.deepEqual(lines(store), [['Bram', 'Zakreken tot niveau 4 by 2027-01-15', 'no', 'no', lines(store)[0][4]]]);
    const page = (await jansen.get(base)).text;
    const remove = page.match(/action="([^"]+\/verwijderen)"/)[1];
    assert.equal((await jansen.postForm(remove, {})).status, 303);
    assert.equal(must(store, ['assignments', '2A']), '');
    await server.stop();
  });
});

describe('"Pauze voor iedereen"', () => {
  test('the command line and the live page pause the class; its pupils are told, another class is not', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk']);
    const other = classWith(store, 'Pieters', '3C', ['Karel']);
    const server = await startServer(store);
    const anouk = new Client(server.url);
    await anouk.loginPupil(codes.Anouk);
    const karel = new Client(server.url);
    await karel.loginPupil(other.Karel);
    const paused = async (c) => (await c.get('/api/pauze')).json.paused;
    assert.equal(await paused(anouk), false);
    assert.equal(must(store, ['class', 'pause', '2A']), 'class 2A is paused\n');
    assert.deepEqual([await paused(anouk), await paused(karel)], [true, false]);
    must(store, ['class', 'resume', '2A']);
    assert.equal(await paused(anouk), false);

    const jansen = new Client(server.url);
    await jansen.loginTeacher('Jansen');
    const id = (await jansen.get('/api/klas')).json.classes[0].id;
    const live = `/leraar/klas/${id}/live`;
    assert.match((await jansen.get(live)).text, /name="pauze" value="aan"><button type="submit">Pauze voor iedereen</);
    assert.equal((await jansen.postForm(`/leraar/klas/${id}/pauze`, { pauze: 'aan' })).status, 303);
    assert.equal(await paused(anouk), true);
    assert.match((await jansen.get(live)).text, /De les is gepauzeerd\.[\s\S]*Verder voor iedereen/);
    assert.equal((await jansen.postForm(`/leraar/klas/${id}/pauze`, { pauze: 'uit' })).status, 303);
    assert.equal(await paused(anouk), false);
    assert.equal((await new Client(server.url).get('/api/pauze')).status, 401);
    await server.stop();
  });
});

describe('Projectie', () => {
  test('the live, progress and mistakes pages hold no pupil name, each pupil the same alias each time', async () => {
    const store = newStore();
    const names = ['Anouk Vermeulen', 'Bram de Wit', 'Cas Bakker'];
    const codes = classWith(store, 'Jansen', '2A', names);
    const server = await startServer(store);
    await work(server, codes['Bram de Wit'], '2027-01-02');
    const jansen = new Client(server.url);
    await jansen.loginTeacher('Jansen');
    const id = (await jansen.get('/api/klas')).json.classes[0].id;
    const base = `/leraar/klas/${id}`;
    const live = (await jansen.get(`${base}/live`)).text;
    for (const n of names) assert.ok(live.includes(n), `${n} on the teacher's own live page`);
    const aliases = [...live.matchAll(/data-alias="([^"]+)"/g)].map((m) => m[1]);
    assert.equal(new Set(aliases).size, 3);
    for (const a of aliases) assert.match(a, /^[A-Z][a-z]+ [a-z]+$/);
    for (const page of ['live', 'voortgang', 'fouten']) {
      const text = (await jansen.get(`${base}/${page}?projectie=1`)).text;
      for (const n of names) {
        for (const part of n.split(' ').filter((w) => w.length > 3)) assert.ok(!text.includes(part), `${part} on ${page}: ${text.slice(Math.max(0, text.indexOf(part) - 150), text.indexOf(part) + 50)}`);
      }
      if (page !== 'fouten') for (const a of aliases) assert.ok(text.includes(a), `${a} on ${page}`);
    }
    assert.deepEqual([...(await jansen.get(`${base}/live?projectie=1`)).text.matchAll(/data-alias="([^"]+)"/g)].map((m) => m[1]),
      aliases);
    await server.stop();
  });
});
