// The teacher's dashboard over time in Chromium (playwright-core) against a
// real weegklas: the class overview with dates and the teacher's threshold,
// a pupil's progress and printable page, the class's mistakes with their
// example screens, the exports read back, and no other teacher's class.
// Exits 77 (skipped) without Chromium or playwright-core.
import { randomUUID } from 'node:crypto';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Client, cleanUp, encodeName, must, newStore, startServer, tempDir } from './klas.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const chromiumPath = process.env.WEEG_CHROMIUM || '/usr/bin/chromium';
function skip(why) {
  console.log(`skipped: ${why}`);
  process.exit(77);
}
if (!fs.existsSync(chromiumPath)) skip(`no Chromium at ${chromiumPath}`);
if (!process.env.WEEG) skip('WEEG (the program that records the journals) is not set');
let chromium;
try {
  ({ chromium } = createRequire(path.join(here, '../../web/package.json'))('playwright-core'));
} catch {
  skip('playwright-core is not installed (npm ci in web/)');
}

// Exercise 1 with three wrong answers, recorded once by the program itself.
const keys = '{Enter}{wait 250}{Enter}31{Enter}{wait 4000}0{Enter}{Enter}{wait 2660}0{Enter}{Enter}' +
  '{wait 3300}0{Enter}{Enter}{wait 160}{Esc}{Esc}9';
// A whole series of exercise 1, every equation answered 0 three times.
const wholeKeys = '{Enter}{wait 250}{Enter}31{Enter}' + '0{Enter}{Enter}0{Enter}{Enter}0{Enter}{Enter}{Enter}'.repeat(5) +
  'n{Esc}9';
let recorded, whole, store, server, browser, klasA, klasB, pupils;

function record(dir, name, keyScript) {
  const file = path.join(dir, name);
  const r = spawnSync(process.env.WEEG, ['--headless', '--clock', '10:00:00.00', '--keys', keyScript, '--record', file],
    { cwd: dir, encoding: 'utf8', timeout: 60000 });
  assert.equal(r.status, 0, r.stderr);
  return fs.readFileSync(file, 'utf8').trimEnd().split('\n');
}

// The recorded journal as a pupil's page sends it: its own name and id, on a day.
function journalFor(me, date, lines = recorded) {
  const body = lines.filter((l) => !/^(pupil|pupil-id|date) /.test(l));
  return [body[0], body[1], `date ${date} 10:00:00`, `pupil ${encodeName(me.pupil.name)}`, `pupil-id ${me.pupil.id}`,
    ...body.slice(2)];
}

async function send(code, lines, first = 1, session = randomUUID()) {
  const c = new Client(server.url);
  await c.loginPupil(code);
  const r = await c.post('/api/journal', { session, first, lines });
  assert.equal(r.status, 200, r.text);
  return session;
}

async function me(code) {
  return new Client(server.url).loginPupil(code);
}

async function teacherTab(name, viewport = { width: 1366, height: 768 }) {
  const context = await browser.newContext({ viewport });
  const tab = await context.newPage();
  // What a look would miss: a refused script or style, a file not there.
  tab.errors = [];
  tab.on('console', (m) => { if (m.type() === 'error' && !/status of 404/.test(m.text())) tab.errors.push(m.text()); });
  tab.on('response', (res) => {
    if (res.status() >= 400 && !res.url().endsWith('/favicon.ico')) tab.errors.push(`${res.status()} ${res.url()}`);
  });
  // Signed in as the page's script would; the cookie is the context's.
  const r = await context.request.post(server.url + '/api/teacher/login',
    { data: { name, password: 'wachtwoord-van-' + name }, headers: { origin: server.url } });
  assert.equal(r.status(), 200);
  await tab.goto(server.url + '/leraar/');
  return tab;
}

before(async () => {
  const dir = tempDir('dashboard');
  recorded = record(dir, 'oefening1.weeglog', keys);
  whole = record(dir, 'reeks.weeglog', wholeKeys);

  store = newStore();
  for (const t of ['Jansen', 'Pieters']) must(store, ['teacher', 'add', t], `wachtwoord-van-${t}\n`);
  must(store, ['class', 'add', 'Jansen', '2A']);
  must(store, ['class', 'add', 'Jansen', '2B']);
  must(store, ['class', 'add', 'Pieters', '3C']);
  const codes = (klas, ...names) => must(store, ['pupil', 'add', klas, ...names]).trim().split('\n')
    .map((l) => l.split('\t')[1]);
  // Two pupils of one name (one teacher's two classes): two pupils.
  pupils = [...codes('2A', 'Anouk', 'Bram', 'Chris', 'Dirk'), ...codes('2B', 'Anouk')];
  const [zoe] = codes('3C', 'Zoë Pieters-leerling');
  server = await startServer(store);
  const anouk = await me(pupils[0]);
  await send(pupils[0], journalFor(anouk, '2026-11-02'));
  await send(pupils[0], journalFor(anouk, '2026-11-16'));
  await send(pupils[1], journalFor(await me(pupils[1]), '2026-11-09', whole));
  await send(pupils[4], journalFor(await me(pupils[4]), '2026-12-07'));
  await send(zoe, journalFor(await me(zoe), '2026-11-03'));
  browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
  const t = new Client(server.url);
  await t.loginTeacher('Jansen');
  klasA = (await t.get('/leraar/')).text.match(/href="(\/leraar\/klas\/[^"]+)">2A</)[1];
  const p = new Client(server.url);
  await p.loginTeacher('Pieters');
  klasB = (await p.get('/leraar/')).text.match(/href="(\/leraar\/klas\/[^"]+)">3C</)[1];
});
after(async () => {
  await browser?.close();
  await cleanUp();
});

describe('the dashboard over time', () => {
  test('the overview: dates, two pupils of one name, cells coloured by the threshold set by keyboard, unfinished work not', async () => {
    const tab = await teacherTab('Jansen');
    await tab.click('text=2A');
    await tab.click('nav.class-nav >> text=Voortgang');
    const rows = tab.locator('table.overzicht tbody tr');
    assert.equal(await rows.count(), 4);
    const names = await tab.locator('table.overzicht tbody th').allInnerTexts();
    assert.deepEqual(names.slice(0, 2), ['Anouk', 'Bram']);
    const first = await rows.nth(0).innerText();
    assert.match(first, /^Anouk\s+2\s+2026-11-02\s+2026-11-16/);
    assert.doesNotMatch(await tab.locator('main').innerText(), /2026-12-07/, "2B's Anouk is another pupil");
    // Bram's whole series has wrong answers: under 100 %, at 0 %. Anouk
    // left hers with Esc after one equation: marked so, and never coloured.
    for (const [threshold, kind] of [[0, 'boven'], [100, 'onder']]) {
      await tab.fill('#drempel', String(threshold));
      await tab.press('#drempel', 'Enter');
      await tab.waitForURL(new RegExp(`drempel=${threshold}`));
      const cell = rows.nth(1).locator('td').nth(3);
      assert.equal(await cell.getAttribute('class'), kind);
      assert.match(await cell.innerText(), /^score 0\/30\n0% meteen goed/);
      const unfinished = rows.nth(0).locator('td').nth(3);
      assert.equal(await unfinished.getAttribute('class'), 'onaf');
      assert.match(await unfinished.innerText(), /^score 0\/30\nniet afgemaakt \(1 van 5\)\n0% meteen goed/);
    }
    assert.match(await rows.nth(2).innerText(), /Chris\s+0\s+nog geen sessies/, 'a pupil without a session is listed');
    await tab.goto(server.url + klasA + '/voortgang');
    assert.equal(await tab.inputValue('#drempel'), '100', 'the threshold stays as the teacher set it');
    assert.equal(await rows.nth(1).locator('td').nth(3).getAttribute('class'), 'onder');
    assert.deepEqual(tab.errors, []);
  });

  test("a pupil's progress: a row per session with its date, and the plot drawn by the server", async () => {
    const tab = await teacherTab('Jansen');
    await tab.goto(server.url + klasA + '/voortgang');
    await tab.locator('table.overzicht tbody th a').first().click();
    const table = tab.locator('table', { hasText: 'Oefening 1' }).last();
    const text = await table.innerText();
    assert.match(text, /2026-11-02[\s\S]*2026-11-16/);
    assert.doesNotMatch(text, /2026-12-07/, "the other Anouk's session is not hers");
    assert.equal(await table.locator('tbody tr').count(), 2);
    assert.equal(await tab.locator('figure.plot svg title').count() > 0, true);
  });

  test('the printable page holds one pupil only, on A4', async () => {
    const tab = await teacherTab('Jansen');
    await tab.goto(server.url + klasA + '/voortgang');
    await tab.locator('table.overzicht tbody th a').first().click();
    await tab.click('text=Afdrukpagina voor een gesprek met ouders');
    await tab.emulateMedia({ media: 'print' });
    const shown = await tab.locator('body').innerText();
    assert.match(shown, /Voortgang van Anouk/);
    assert.match(shown, /2026-11-02[\s\S]*2026-11-16/);
    for (const other of ['2026-12-07', '2026-11-09', 'Bram', 'Chris', 'Pieters']) assert.ok(!shown.includes(other), other);
    assert.equal(await tab.locator('header').isVisible(), false, 'no menu on paper');
    const pdf = await tab.pdf({ format: 'A4' });
    assert.equal(pdf.subarray(0, 5).toString(), '%PDF-');
    const html = await tab.content();
    for (const other of ['2026-12-07', 'Bram']) assert.ok(!html.includes(other), `${other} in the page's source`);
  });

  test("the class's mistakes: ranked by pupils, an example screen at 1x or 2x", async () => {
    const tab = await teacherTab('Jansen', { width: 1920, height: 1080 });
    await tab.goto(server.url + klasA + '/fouten');
    const first = tab.locator('ol.fouten > li').first();
    assert.match(await first.innerText(), /^2 leerlingen: /);
    await first.locator('summary').focus();
    await tab.keyboard.press('Enter');
    const img = first.locator('img.scherm');
    await img.waitFor();
    // Loaded, then sized (the page's CSP allows no eval, so no polling predicate).
    await img.evaluate((el) => (el.complete && el.naturalWidth > 0 ? null
      : new Promise((resolve) => el.addEventListener('load', resolve, { once: true }))));
    await tab.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
    const size = await img.evaluate((el) => [el.naturalWidth, el.getBoundingClientRect().width]);
    assert.equal(size[0], 720);
    assert.ok([720, 1440].includes(Math.round(size[1])), `shown ${size[1]} px wide`);
    assert.deepEqual(tab.errors, []);
  });

  test('the exports: the xlsx read back with a library, the CSV with ; and a BOM', async () => {
    const t = new Client(server.url);
    await t.loginTeacher('Jansen');
    const book = await t.get(klasA + '/export.xlsx');
    assert.equal(book.status, 200);
    const file = path.join(tempDir('export'), 'klas.xlsx');
    fs.writeFileSync(file, book.bytes);
    const python = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
    const read = spawnSync(python, ['-c', `
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
print(json.dumps({s.title: [[c if isinstance(c, (int, float, str)) or c is None else c.date().isoformat()
  for c in row] for row in s.iter_rows(values_only=True)] for s in book.worksheets}))`, file], { encoding: 'utf8' });
    assert.equal(read.status, 0, read.stderr);
    const sheets = JSON.parse(read.stdout);
    assert.deepEqual(Object.keys(sheets), ['Overzicht', 'Voortgang', 'Fouten', 'Stappen', 'Vaardigheden', 'Opdrachten']);
    const [head, ...rows] = sheets.Overzicht;
    // The teacher's names are the class's own: no journal ids beside them.
    for (const sheet of Object.values(sheets)) assert.ok(!sheet[0].includes('id'), sheet[0].join(';'));
    assert.deepEqual(head.slice(0, 5), ['leerling', 'klas', 'sessies', 'eerste sessie', 'laatste sessie']);
    // Every pupil, those who never started too.
    assert.deepEqual(rows.map((r) => r.slice(0, 5)), [['Anouk', '2A', 2, '2026-11-02', '2026-11-16'],
      ['Bram', '2A', 1, '2026-11-09', '2026-11-09'], ['Chris', '2A', 0, null, null], ['Dirk', '2A', 0, null, null]]);
    assert.equal(typeof rows[0][6], 'number', '% meteen goed is a number');
    assert.deepEqual(rows.map((r) => r[7]), ['niet afgemaakt (1 van 5)', 'ja', null, null]);
    assert.equal(sheets.Stappen.slice(1).filter((r) => r[9] === 'fout').length, 2 * 3 + 5 * 3);
    // On paper: A4 landscape, one page wide, the header row on every page.
    const setup = spawnSync(python, ['-c', `
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
print(json.dumps([[s.page_setup.orientation, s.page_setup.paperSize, s.sheet_properties.pageSetUpPr.fitToPage,
  s.page_setup.fitToWidth or 1, s.page_setup.fitToHeight, s.print_title_rows] for s in book.worksheets]))`, file],
    { encoding: 'utf8' });
    assert.equal(setup.status, 0, setup.stderr);
    for (const sheet of JSON.parse(setup.stdout)) assert.deepEqual(sheet, ['landscape', 9, true, 1, 0, '$1:$1']);
    const overview = (await t.get(klasA + '/export.csv?tabel=overzicht')).text.slice(1).split('\r\n');
    assert.deepEqual(overview.slice(1, -1).map((l) => l.split(';')[0]), ['Anouk', 'Bram', 'Chris', 'Dirk']);

    const csv = await t.get(klasA + '/export.csv?tabel=voortgang');
    assert.match(csv.headers['content-type'], /^text\/csv; charset=utf-8/);
    assert.deepEqual([...csv.bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const lines = csv.text.slice(1).split('\r\n');
    assert.equal(lines[0], 'leerling;oefening;datum;sessie;score;van;afgemaakt;stappen;meteen goed;% meteen goed');
    assert.match(lines[1], /^Anouk;oefening 1;2026-11-02;[^;]+;\d+;30;niet afgemaakt \(1 van 5\);\d+;\d+;\d+$/,
      'numbers bare');
    assert.equal((await t.get(klasA + '/export.csv?tabel=geen')).status, 404);
  });

  test('a new class: its live page points to adding pupils; 23 cards print 10 to an A4 with cut lines', async () => {
    const tab = await teacherTab('Pieters');
    await tab.fill('#klas', '4D');
    await tab.click('button:text-is("Toevoegen")');
    await tab.locator('h1', { hasText: 'Klas 4D' }).waitFor();
    const base = new URL(tab.url()).pathname;
    // The class's menu, the same on this page as on the others.
    const menu = await tab.locator('nav.class-nav ul').evaluate((e) => getComputedStyle(e).display + ' ' +
      getComputedStyle(e).listStyleType);
    assert.equal(menu, 'flex none');
    await tab.goto(server.url + base + '/live');
    await tab.click('main >> text=Leerlingen en codes');
    assert.equal(new URL(tab.url()).pathname, base);
    await tab.fill('#namen', Array.from({ length: 23 }, (_, i) => `Leerling ${i + 1}`).join('\n'));
    await tab.click('text=Toevoegen en kaarten maken');
    await tab.locator('.login-card').nth(22).waitFor();
    await tab.emulateMedia({ media: 'print' });
    const pdf = (await tab.pdf({ format: 'A4', preferCSSPageSize: true })).toString('latin1');
    assert.equal(pdf.match(/\/Type\s*\/Page\b/g).length, 3, '23 cards on 3 pages');
    if (process.env.DASHBOARD_SHOTS) {
      await tab.setViewportSize({ width: 794, height: 1123 });
      fs.mkdirSync(process.env.DASHBOARD_SHOTS, { recursive: true });
      await tab.screenshot({ path: path.join(process.env.DASHBOARD_SHOTS, 'kaarten-a4.png') });
    }
    // Two columns of 95 mm, each card bounded by dashed lines.
    const boxes = await tab.locator('.login-card').evaluateAll((cards) => cards.slice(0, 10).map((c) => {
      const r = c.getBoundingClientRect();
      return [Math.round(r.left), Math.round(r.top), Math.round(r.width), getComputedStyle(c).borderRightStyle];
    }));
    assert.equal(new Set(boxes.map((b) => b[0])).size, 2);
    assert.equal(new Set(boxes.map((b) => b[1])).size, 5);
    for (const b of boxes) assert.deepEqual(b.slice(2), [Math.round(95 * 96 / 25.4), 'dashed']);
    assert.deepEqual(tab.errors, []);
  });

  test('a longer journal is replayed again: the views follow what is stored', async () => {
    const t = new Client(server.url);
    await t.loginTeacher('Jansen');
    const dirk = await me(pupils[3]);
    const lines = journalFor(dirk, '2026-12-14');
    const cut = lines.findIndex((l, i) => i > 8 && l.startsWith('k 2960'));
    const session = await send(pupils[3], lines.slice(0, cut));
    const steps = async () => (await t.get(klasA + '/export.csv?tabel=stappen')).text.split('\r\n')
      .filter((l) => l.includes(session)).length;
    const before = await steps();
    await send(pupils[3], lines.slice(cut), cut + 1, session);
    assert.ok((await steps()) > before, 'the rest of the journal counts');
    assert.match((await t.get(klasA + '/voortgang')).text, /2026-12-14/);
  });

  test("a teacher sees no other teacher's class, and every view of a pupil is logged", async () => {
    const tab = await teacherTab('Pieters');
    await tab.goto(server.url + klasB + '/voortgang');
    assert.doesNotMatch(await tab.locator('main').innerText(), /Anouk/);
    const p = new Client(server.url);
    await p.loginTeacher('Pieters');
    const j = new Client(server.url);
    await j.loginTeacher('Jansen');
    const anoukPage = (await j.get(klasA + '/voortgang')).text.match(/href="([^"]+\/leerling\/[^"]+\/voortgang)"/)[1];
    const session = (await j.get(klasA + '/fouten')).text.match(/voorbeeld\?sessie=([^&]+)&amp;stap=(\d+)/);
    const example = `${klasA}/voorbeeld?sessie=${session[1]}&stap=${session[2]}`;
    assert.equal((await j.get(example)).headers['content-type'], 'image/png');
    for (const target of ['/voortgang', '/fouten', '/export.xlsx', '/export.csv'].map((s) => klasA + s)
      .concat([anoukPage, anoukPage.replace(/voortgang$/, 'afdruk'), example])) {
      const r = await p.get(target);
      assert.equal(r.status, 404, target);
      assert.doesNotMatch(r.text, /Anouk/);
    }
    // Another class's session through one's own class.
    assert.equal((await p.get(`${klasB}/voorbeeld?sessie=${session[1]}&stap=${session[2]}`)).status, 404);
    const pupil = new Client(server.url);
    await pupil.loginPupil(pupils[0]);
    assert.notEqual((await pupil.get(klasA + '/voortgang')).status, 200);
    must(store, ['teacher', 'add', 'Beheer', '--admin'], 'wachtwoord-van-Beheer\n');
    const admin = new Client(server.url);
    await admin.loginTeacher('Beheer');
    const log = (await admin.get('/leraar/beheer/toegang')).text;
    for (const what of ['voortgang bekeken', 'afdrukpagina bekeken', 'klasoverzicht bekeken', 'spreadsheet gedownload',
      'voorbeeldscherm']) assert.match(log, new RegExp(what));
  });
});
