// The pupil's page against a real class server: weegklas on 127.0.0.1 (a
// port the system picks) with SQLite in a scratch folder, pupils in Debian's
// Chromium driven by playwright-core, under the server's own
// Content-Security-Policy.
//   node web/tests/klas.mjs WEEGKLAS WEEG [build/web] [--shots=DIR]
// WEEG is the native program, which replays the stored journals headless.
// Exits 77 (skipped) when something to run it with is missing.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { chromiumPath, requireChromium, scoreList, skip } from './browser.mjs';
import { parseKeys } from './keys.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const plain = args.filter((a) => !a.startsWith('--'));
const [weegklas, weeg] = plain.map((p) => resolve(p));
const root = resolve(plain[2] || join(here, '../../build/web'));
const shotsArg = args.find((a) => a.startsWith('--shots='));

if (!weegklas || !existsSync(weegklas)) skip('weegklas is not built');
if (!weeg || !existsSync(weeg)) skip('weeg is not built');
if (!existsSync(join(root, 'weeg.wasm'))) skip(`no page built in ${root} (make web)`);
const chromium = await requireChromium();

const SCHOOL_LIST = scoreList(Array.from({ length: 12 }, (_, i) => [`Leerling ${i + 1}`, i < 9 ? 90 - 5 * i : 1, 1]));

// --- The server and its set-up, as a school's admin scripts it.
const data = mkdtempSync(join(tmpdir(), 'weegklas-page-'));
const shots = shotsArg ? resolve(shotsArg.slice(8)) : join(data, 'shots');
mkdirSync(shots, { recursive: true });
function admin(command, input) {
  const r = spawnSync(weegklas, [...command, '--data', data], { input, encoding: 'utf8', timeout: 20000 });
  if (r.status !== 0) throw new Error(`weegklas ${command.join(' ')}: status ${r.status}\n${r.stderr}`);
  return r.stdout;
}
const codes = {};
let server, url, browser;
function startServer(listen = '127.0.0.1:0') {
  return new Promise((ready, failed) => {
    const child = spawn(weegklas, ['serve', '--listen', listen, '--data', data, '--web', root],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    const seen = (chunk) => {
      out += chunk;
      const m = /https?:\/\/127\.0\.0\.1:\d+/.exec(out) || /127\.0\.0\.1:(\d+)/.exec(out);
      if (m) {
        child.stdout.off('data', seen);
        child.stderr.off('data', seen);
        ready({ child, url: (m[0].startsWith('http') ? m[0] : `http://${m[0]}`) + '/' });
      }
    };
    child.stdout.on('data', seen);
    child.stderr.on('data', seen);
    child.on('exit', (status) => failed(new Error(`weegklas serve ended (${status}):\n${out}`)));
  });
}
before(async () => {
  admin(['teacher', 'add', 'Juf Anna'], 'een-lang-wachtwoord-voor-de-test\n');
  admin(['class', 'add', 'Juf Anna', '3b']);
  for (const line of admin(['pupil', 'add', '3b', 'Anouk', 'Bas']).trim().split('\n')) {
    const [name, code] = line.split('\t');
    codes[name] = code;
  }
  // The class's list as a school's old one may be: low scores at the
  // bottom, which one solved equation beats.
  const set = spawnSync('sqlite3', [join(data, 'weegklas.db'),
    `UPDATE classes SET scores = X'${Buffer.from(SCHOOL_LIST).toString('hex')}' WHERE name = '3b'`], { encoding: 'utf8' });
  if (set.status !== 0) throw new Error(`sqlite3: ${set.error || set.stderr}`);
  ({ child: server, url } = await startServer());
  browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
});
after(async () => {
  await browser?.close();
  server?.kill();
  rmSync(data, { recursive: true, force: true });
});

// --- The page. The server's policy forbids evaluating strings, which
// playwright's waitForFunction does: states are polled by evaluate. The
// limit only stops a page that never gets there; a loaded machine may run
// it many times slower, so it is generous.
async function until(page, fn, arg, timeout = 90000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await page.evaluate(fn, arg).catch(() => false)) return;
    if (Date.now() > end) throw new Error(`not reached in ${timeout} ms: ${fn}`);
    await new Promise((r) => setTimeout(r, 40));
  }
}
async function newPupil(options = {}) {
  const context = await browser.newContext(options);
  await context.addInitScript(() => {
    window.policyViolations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.policyViolations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  return { context, page };
}
const screenText = (page) => page.evaluate(() => weegTest.screen().text.join('\n'));
async function waitForText(page, text, timeout = 90000) {
  try {
    await until(page, (t) => weegTest.screen() && weegTest.screen().text.join('\n').includes(t), text, timeout);
  } catch (e) {
    throw new Error(`"${text}" did not appear; the screen shows:\n${await screenText(page)}`);
  }
}
async function signIn(page, code) {
  await page.goto(url);
  await page.waitForSelector('#klas-code');
  await page.fill('#klas-code', code.toLowerCase().replace(/(.{4})/, '$1 '));  // as a pupil may type it
  await page.click('#klas-login button[type=submit]');
  await until(page, () => window.weegTest && weegTest.screen() !== null && weegTest.klas.status() === 'verbonden');
}
const status = (page) => page.evaluate(() => weegTest.klas.status());
const journalOf = (session) => admin(['journal', session]);
const journalLines = (text) => text.split('\n').filter((l) => l !== '');

// The replay of a stored journal, headless: its final screen as the page's
// test hook gives it (text rows, attributes, cursor).
function replayScreen(journalText) {
  const file = join(data, 'replay.weeglog');
  writeFileSync(file, journalText);
  const out = join(data, 'replay.screen');
  const r = spawnSync(weeg, ['--replay', file, '--headless', '--screen', out], { cwd: data, encoding: 'utf8', timeout: 30000 });
  assert.ok(existsSync(out), `the replay wrote no screen (status ${r.status}): ${r.stderr}`);
  const lines = readFileSync(out, 'utf8').split('\n');
  const attrs = lines.slice(26, 51).map((row) => row.match(/[0-9a-f]{2}/gi).map((h) => parseInt(h, 16)));
  const cursor = /^cursor (\d+) (\d+) (\w+)/m.exec(lines.slice(51).join('\n'));
  return { text: lines.slice(0, 25), attrs, cursor: [Number(cursor[1]), Number(cursor[2]), cursor[3] !== 'hidden'] };
}

test('a pupil signs in by code, works on through a lost answer, offline and a reload; the stored journal replays to the screen shown', async () => {
  const { context, page } = await newPupil();
  // The first two answers to journal requests are lost on the way back: the
  // server has the lines, the page sends them again.
  let dropped = 0;
  await page.route('**/api/journal', async (route) => {
    if (dropped >= 2) return route.continue();
    ++dropped;
    await route.fetch();
    await route.abort('connectionreset');
  });
  await signIn(page, codes.Anouk);
  assert.match(await page.textContent('#klas-who'), /Anouk/);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await waitForText(page, 'druk op [Enter]');
  await until(page, (n) => weegTest.klas.waiting() === 0 && weegTest.klas.numbered() > n, 5);  // more than the header
  assert.equal(dropped, 2);
  await page.evaluate(() => weegTest.klas.ackMs(true));
  await page.keyboard.press('Enter');
  await waitForText(page, 'Welkom in dit programma!');
  await page.keyboard.press('Enter');
  await waitForText(page, 'Kies een mogelijkheid.');
  await page.keyboard.type('31');
  await waitForText(page, 'In oefening 1');
  await page.keyboard.press('Enter');
  await waitForText(page, 'Tik een getal in');
  await until(page, () => weegTest.klas.waiting() === 0 && weegTest.klas.status() === 'verbonden');
  // The figure for the notes (timing is a benchmark's to judge, not a test's).
  const ackMs = (await page.evaluate(() => weegTest.klas.ackMs())).sort((a, b) => a - b);
  console.log(`# line to acknowledgement: median ${ackMs[ackMs.length >> 1].toFixed(0)} ms, max ${ackMs[ackMs.length - 1].toFixed(0)} ms (${ackMs.length} lines)`);

  // Offline the exercise goes on; the line says what waits.
  await context.setOffline(true);
  const equation = /(-?\d+)x +=  +(-?\d+)/.exec(await screenText(page));
  assert.ok(equation, 'an equation ax = p on the screen');
  await page.keyboard.type(equation[1]);
  await page.keyboard.press('Enter');
  await waitForText(page, 'Goed!');
  await page.keyboard.press('Enter');
  await waitForText(page, 'vereenvoudigd tot  x =');
  await until(page, () => weegTest.klas.status().startsWith('offline'));
  const waiting = await page.evaluate(() => weegTest.klas.waiting());
  assert.ok(waiting > 0);
  assert.equal(await status(page), `offline: wordt later verstuurd (${waiting} ${waiting === 1 ? 'regel' : 'regels'})`);
  const shown = await page.evaluate(() => weegTest.screen());
  const session = await page.evaluate(() => weegTest.klas.session());
  const numbered = await page.evaluate(() => weegTest.klas.numbered());

  // A reload without network: the page from the service worker, still
  // signed in, the earlier session's lines still waiting.
  await page.reload();
  await until(page, () => window.weegTest && weegTest.klas && weegTest.klas.status() !== null && weegTest.klas.session() !== null);
  await waitForText(page, 'druk op [Enter]');
  assert.notEqual(await page.evaluate(() => weegTest.klas.session()), session);
  await until(page, () => weegTest.klas.waiting() > 0 && weegTest.klas.status().startsWith('offline'));
  const backAt = Date.now();
  await context.setOffline(false);
  await until(page, () => weegTest.klas.waiting() === 0 && weegTest.klas.status() === 'verbonden', null);
  console.log(`# back online to every waiting line acknowledged: ${Date.now() - backAt} ms`);

  const stored = journalOf(session);
  const lines = journalLines(stored);
  assert.equal(lines.length, numbered, 'every line once');
  assert.equal(lines[0], 'weeg-journal 1 weeg');
  assert.ok(lines.some((l) => /^pupil Anouk$/.test(l)) && lines.some((l) => /^pupil-id \S+$/.test(l)), lines.slice(0, 6).join('\n'));
  const replayed = replayScreen(stored);
  assert.deepEqual(replayed.text, shown.text);
  assert.deepEqual(replayed.attrs, shown.attrs);
  assert.deepEqual(replayed.cursor, shown.cursor);
  assert.deepEqual(await page.evaluate(() => window.policyViolations), []);
  await context.close();
});

test('the sign-in: a wrong code is told, the right one starts the program; Afmelden ends the session on the server', async () => {
  const { context, page } = await newPupil();
  const response = await page.goto(url);
  assert.match(response.headers()['content-security-policy'] || '', /script-src/, 'the server sets its policy');
  await page.waitForSelector('#klas-code');
  const me = await page.evaluate(() => fetch('/api/me').then((r) => r.json()));
  assert.equal(await page.isVisible('#klas-anonymous'), me.anonymous === true);
  assert.equal(await page.evaluate(() => weegTest.screen()), null, 'the program waits for the sign-in');
  // Keys typed into the form stay there.
  await page.fill('#klas-code', 'ZZZZ-ZZZZ');
  await page.keyboard.press('Enter');
  await until(page, () => document.getElementById('klas-error').textContent !== '');
  assert.ok(await page.isVisible('#klas-code'));
  assert.equal(await page.evaluate(() => weegTest.typed().length), 0);
  // Before the sign-in the page's own score-list buttons are there; signed
  // in, Zakreken keeps the class's list, and they are not.
  const own = ['#download', 'label[for="upload"]', '#bar a[href="weegcln.html"]'];
  await signIn(page, codes.Bas);
  await waitForText(page, 'druk op [Enter]');
  for (const selector of own) assert.equal(await page.isVisible(selector), false, selector);
  await until(page, () => weegTest.klas.waiting() === 0);
  await page.click('#klas-logout');  // nothing waits: no question
  await page.waitForSelector('#klas-code');
  assert.equal(await page.evaluate(() => fetch('/api/me').then((r) => r.status)), 401);
  assert.deepEqual(await page.evaluate(() => window.policyViolations), []);
  await context.close();
});

test('Afmelden without the server signs out here at once; what waits goes with that sign-in once the server is back', async () => {
  const { context, page } = await newPupil();
  await signIn(page, codes.Bas);
  await waitForText(page, 'druk op [Enter]');
  await until(page, () => weegTest.klas.waiting() === 0);
  const session = await page.evaluate(() => weegTest.klas.session());
  const before = journalLines(journalOf(session)).length;
  await context.setOffline(true);
  await page.keyboard.press('Enter');
  await waitForText(page, 'Welkom in dit programma!');
  await until(page, () => weegTest.klas.waiting() > 0);
  page.on('dialog', (d) => d.accept());  // "Toch afmelden?"
  await page.click('#klas-logout');
  // At once, offline: nobody works on under Bas's name.
  await page.locator('#klas-left', { hasText: 'Bas is afgemeld' }).waitFor();
  assert.equal(await page.isVisible('#touch-keys'), false);
  await context.setOffline(false);
  await page.waitForSelector('#klas-code', { timeout: 60000 });
  assert.ok(journalLines(journalOf(session)).length > before, 'the lines that waited are stored');
  assert.equal(await page.evaluate(() => fetch('/api/me').then((r) => r.status)), 401, 'the sign-in ended on the server');
  await context.close();
});

test('the card\'s link arrives signed in; "Zonder aanmelden spelen" only once the teacher allows it, and records nothing', async () => {
  const { context, page } = await newPupil();
  await page.goto(`${url}k/${codes.Bas}`);
  assert.equal(new URL(page.url()).pathname, '/');
  await until(page, () => window.weegTest && weegTest.klas && weegTest.klas.status() === 'verbonden' && weegTest.klas.session() !== null);
  assert.match(await page.textContent('#klas-who'), /Bas/);
  await context.close();

  const anonymous = async () => {
    const pupil = await newPupil();
    await pupil.page.goto(url);
    await pupil.page.waitForSelector('#klas-code');
    return pupil;
  };
  const before = await anonymous();
  assert.equal(await before.page.isVisible('#klas-anonymous'), false);
  await before.context.close();
  // The teacher allows it on the class's page, on a device where the
  // pupil's page has been (and its service worker keeps the page's files).
  const teacher = await browser.newContext();
  const t = await teacher.newPage();
  await t.goto(url);
  await t.evaluate(() => navigator.serviceWorker.ready);
  await t.reload();
  await t.goto(url + 'leraar/');
  await t.fill('input[name=naam]', 'Juf Anna');
  await t.fill('input[name=wachtwoord]', 'een-lang-wachtwoord-voor-de-test');
  await Promise.all([t.waitForNavigation(), t.click('form[action="/leraar/aanmelden"] button[type=submit]')]);
  if (!t.url().includes('/leraar/klas/')) await t.click('a:text-is("3b")');  // one class: the page opens on it
  await t.check('#anoniem');
  await Promise.all([t.waitForNavigation(), t.click('form[action$="/anoniem"] button[type=submit]')]);
  const kept = await t.evaluate(async () => {
    const urls = [];
    for (const name of await caches.keys()) for (const r of await (await caches.open(name)).keys()) urls.push(new URL(r.url).pathname);
    return urls;
  });
  assert.ok(kept.includes('/weeg.wasm'), kept.join(' '));
  assert.deepEqual(kept.filter((p) => /^\/(leraar|api|k)\//.test(p)), [], 'nothing of the teacher\'s pages kept on the device');
  await teacher.close();
  const { context: c2, page: p2 } = await anonymous();
  await p2.click('#klas-anonymous');
  await waitForText(p2, 'druk op [Enter]');
  assert.equal(await p2.evaluate(() => [weegTest.klas.session(), weegTest.klas.status(), weegTest.klas.numbered()]).then(JSON.stringify),
    JSON.stringify([null, null, 0]));
  assert.equal(await p2.isVisible('#klas'), false, 'no status line: nothing is sent');
  await c2.close();
});

test('a line the server refuses is told under the screen; what came before it stays stored', async () => {
  const { context, page } = await newPupil();
  let damaged = 0;
  await page.route('**/api/journal', (route) => {
    const body = JSON.parse(route.request().postData());
    if (body.first > 5 && !damaged) {
      damaged = body.first;
      body.lines[0] = 'k nonsense';
    }
    return route.continue({ postData: JSON.stringify(body) });
  });
  await signIn(page, codes.Bas);
  await waitForText(page, 'druk op [Enter]');
  await page.keyboard.press('Enter');
  await until(page, () => weegTest.klas.status().startsWith('niet verstuurd: '));
  assert.match(await status(page), new RegExp(`regel ${damaged}`));
  const session = await page.evaluate(() => weegTest.klas.session());
  assert.equal(journalLines(journalOf(session)).length, damaged - 1);
  // Not offered again after a reload.
  await page.unroute('**/api/journal');
  await page.reload();
  await until(page, () => window.weegTest && weegTest.klas && weegTest.klas.session() !== null && weegTest.klas.status() === 'verbonden' && weegTest.klas.waiting() === 0);
  assert.equal(journalLines(journalOf(session)).length, damaged - 1);
  await context.close();
});

// Screenshots to look at (written to --shots=DIR): the sign-in and the
// status line on a laptop, a tablet and a phone. Here only what can be
// measured: everything inside the window, nothing over the screen.
test('sign-in and status line fit a laptop, a tablet and a phone', async () => {
  const devices = [
    ['laptop', { viewport: { width: 1366, height: 768 } }],
    ['tablet', { viewport: { width: 820, height: 1180 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 }],
    ['phone', { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 3 }],
  ];
  for (const [name, options] of devices) {
    const { context, page } = await newPupil(options);
    await page.goto(url);
    await page.waitForSelector('#klas-code');
    await page.screenshot({ path: join(shots, `sign-in-${name}.png`) });
    const form = await page.$eval('#klas-login', (f) => f.getBoundingClientRect().toJSON());
    const { width, height } = options.viewport;
    assert.ok(form.left >= 0 && form.top >= 0 && form.right <= width && form.bottom <= height, `${name}: ${JSON.stringify(form)}`);
    // The code's field and the button are there to touch, not cut off or covered.
    for (const selector of ['#klas-code', '#klas-login button[type=submit]']) {
      assert.ok(await page.$eval(selector, (e) => {
        const r = e.getBoundingClientRect();
        return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === e;
      }), `${name}: ${selector} can be touched`);
    }
    await signIn(page, codes.Anouk);
    await waitForText(page, 'druk op [Enter]');
    await page.screenshot({ path: join(shots, `status-${name}.png`) });
    const [canvas, line] = await page.evaluate(() => ['screen', 'klas'].map((id) => document.getElementById(id).getBoundingClientRect().toJSON()));
    assert.ok(line.top >= canvas.bottom - 0.5 && line.bottom <= height, `${name}: the line under the screen`);
    assert.ok(await page.isVisible('#klas-status') && await page.isVisible('#klas-logout'), name);
    await context.close();
  }
  console.log(`screenshots in ${shots}`);
});

// The headless game test's run from 12:00: level 1's first equation solved
// once (5 points), Esc, the score list, the name, out with 9.
test('"Pauze voor iedereen" holds the falling game: the screen stands, keys are not taken; after it the journal replays to the screen shown', async () => {
  const { context, page } = await newPupil();
  await signIn(page, codes.Bas);
  await waitForText(page, 'druk op [Enter]');
  for (const key of ['Enter', 'Enter', '4', 'Enter', 'Enter', '1', 'Enter']) {
    await page.keyboard.press(key);
    await new Promise((r) => setTimeout(r, 150));
  }
  await until(page, () => weegTest.screen().text.join('\n').includes('Niv.:'));
  const paints = await page.evaluate(() => weegTest.paints());
  await until(page, (n) => weegTest.paints() > n + 3, paints);  // the game falls
  admin(['class', 'pause', '3b']);
  const asked = Date.now();
  await until(page, () => weegTest.paused() && !document.getElementById('pauze').hidden);
  console.log(`# pause stored to the page held: ${Date.now() - asked} ms`);
  assert.equal(await page.textContent('#pauze'), 'De leraar heeft de les gepauzeerd.');
  const held = await page.evaluate(() => weegTest.screen());
  const clock = await page.evaluate(() => weegTest.nowMs());
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Escape');
  // Five seconds of the pause: nothing moves, the clock holds.
  for (const end = Date.now() + 5000; Date.now() < end;) {
    await new Promise((r) => setTimeout(r, 250));
    assert.deepEqual(await page.evaluate(() => weegTest.screen()), held);
  }
  assert.equal(await page.evaluate(() => weegTest.nowMs()), clock);
  admin(['class', 'resume', '3b']);
  await until(page, () => !weegTest.paused() && document.getElementById('pauze').hidden);
  // Esc ends the game; once the program waits for a key the stored journal
  // replays, across the pause, to the screen shown.
  await page.keyboard.press('Escape');
  await until(page, () => weegTest.waitsForKey() && weegTest.klas.waiting() === 0, null);
  const shown = await page.evaluate(() => weegTest.screen());
  const replayed = replayScreen(journalOf(await page.evaluate(() => weegTest.klas.session())));
  assert.deepEqual(replayed.text, shown.text);
  assert.deepEqual(replayed.attrs, shown.attrs);
  assert.deepEqual(await page.evaluate(() => window.policyViolations), []);
  await context.close();
});

function gameKeys(name) {
  let keys = '{Enter}{Enter}4{Enter}{Enter}1{Enter}{wait 100}{Down}';
  for (let i = 0; i < 2; ++i) keys += '{wait 300}{Down}';
  keys += '{wait 1000}{Left}{wait 300}{End}{wait 3000}{Tab}{wait 200}{Down}';
  for (let i = 0; i < 5; ++i) keys += '{wait 300}{Down}';
  keys += `{wait 1000}{Right}{wait 300}{End}{wait 5000}{Esc}{wait 8000}${name}{Enter}{wait 3000}x9`;
  return parseKeys(keys);
}

test('two pupils who save a game at once are both on the class list, each once through a lost answer; a game saved offline is placed when the server is back', async () => {
  const pupils = [];
  for (const name of ['Anouk', 'Bas']) {
    const pupil = await newPupil();
    await signIn(pupil.page, codes[name]);
    await pupil.page.goto(url + 'index.html?clock=12:00:00.00');
    await until(pupil.page, () => window.weegTest && weegTest.storageReady() && weegTest.klas.session() !== null);
    // The device's copy follows the class's list from the start.
    await until(pupil.page, (list) => String(weegTest.viewScoreList()) === String(list), Array.from(SCHOOL_LIST));
    pupils.push(pupil);
  }
  // Each save waits at the server's door until the other's is there too.
  // The first pupil's first answer is lost on the way back: the server has
  // placed the score, the page sends the save again.
  let arrived = 0, bothThere, lost = 0;
  const meet = new Promise((r) => { bothThere = r; });
  for (const [i, { page }] of pupils.entries()) {
    await page.route('**/api/scores', async (route) => {
      if (route.request().method() !== 'POST') return route.continue();
      if (++arrived === 2) bothThere();
      await meet;
      if (i > 0 || lost) return route.continue();
      ++lost;
      await route.fetch();
      await route.abort('connectionreset');
    });
  }
  await Promise.all(pupils.map(({ page }, i) => page.evaluate((k) => weegTest.script(k), gameKeys(['Ria', 'Sem'][i]))));
  for (const { page } of pupils) {
    await until(page, () => weegTest.ended() !== null && weegTest.klas.scoresWaiting() === 0, null).catch(async (e) => {
      const state = await page.evaluate(() => [weegTest.ended(), weegTest.klas.scoresWaiting(), weegTest.klas.status()]);
      const j = journalOf(await page.evaluate(() => weegTest.klas.session())).split('\n').map((l) => l.slice(0, 60)).join('\n');
      throw new Error(`${e.message}\n${JSON.stringify(state)} arrived ${arrived}\n${await screenText(page)}\n${j}`);
    });
    assert.equal(await page.evaluate(() => weegTest.ended()), 0);
  }
  assert.equal(lost, 1);
  const list = admin(['scores', '3b']).trim().split('\n').map((l) => l.split('\t'));
  const names = list.map((row) => row[3].trim());
  assert.deepEqual(names.slice(9, 11).sort(), ['Ria', 'Sem'], names.join(', '));
  assert.deepEqual(list.slice(9, 11).map((row) => row[1]), ['5', '5']);
  assert.equal(names[8], 'Leerling 9');
  assert.equal(names[11], 'Leerling 10');
  // The device keeps the class's list as the server answered it.
  for (const [i, { page }] of pupils.entries()) {
    const kept = await page.evaluate(() => weegTest.storedScoreList());
    const at = kept.findIndex((b, j) => j % 260 === 3 && String.fromCharCode(...kept.slice(j, j + 3)) === ['Ria', 'Sem'][i]);
    assert.ok(at > 0, `pupil ${i + 1}'s own score on the device`);
  }
  for (const { context } of pupils) await context.close();

  // A game saved offline uses the device's list and is placed once the
  // server is back, also after a reload in between.
  const { context, page } = await newPupil();
  await signIn(page, codes.Anouk);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.goto(url + 'index.html?clock=12:00:00.00');
  await until(page, () => window.weegTest && weegTest.storageReady() && weegTest.klas.session() !== null);
  const datFile = join(data, 'klas.dat');
  admin(['scores', '3b', '--dat', datFile]);
  const classList = Array.from(readFileSync(datFile));
  await until(page, (list) => String(weegTest.viewScoreList()) === String(list), classList);
  await context.setOffline(true);
  await page.evaluate((k) => weegTest.script(k), gameKeys('Tim'));
  await until(page, () => weegTest.ended() !== null && weegTest.klas.scoresWaiting() === 1, null);
  await page.reload();
  await until(page, () => window.weegTest && weegTest.klas && weegTest.klas.session() !== null && weegTest.klas.scoresWaiting() === 1);
  assert.equal(admin(['scores', '3b']).includes('Tim'), false);
  await context.setOffline(false);
  await until(page, () => weegTest.klas.scoresWaiting() === 0, null);
  const after = admin(['scores', '3b']).trim().split('\n').map((l) => l.split('\t')[3].trim());
  assert.equal(after[11], 'Tim', after.join(', '));
  await context.close();
});

test('without a service worker (plain http, an untrusted certificate) the line offline says not to reload', async () => {
  const { context, page } = await newPupil({ serviceWorkers: 'block' });
  await signIn(page, codes.Bas);
  await waitForText(page, 'druk op [Enter]');
  await until(page, () => weegTest.klas.waiting() === 0 && weegTest.klas.status() === 'verbonden');
  await context.setOffline(true);
  await page.keyboard.press('Enter');
  await waitForText(page, 'Welkom in dit programma!');
  await until(page, () => weegTest.klas.status().startsWith('offline'));
  assert.match(await status(page), /^offline: wordt later verstuurd \(\d+ regels?\) · herlaad de pagina niet tot de verbinding terug is$/);
  assert.equal(await page.textContent('#klas [role="status"]'), 'offline: wordt later verstuurd · herlaad de pagina niet tot de verbinding terug is');
  await context.setOffline(false);
  await until(page, () => weegTest.klas.waiting() === 0 && weegTest.klas.status() === 'verbonden', null);
  await context.close();
});

test('a server killed and started again: the page plays on, then sends what waited, each line once', async () => {
  const { context, page } = await newPupil();
  await signIn(page, codes.Bas);
  await waitForText(page, 'druk op [Enter]');
  await until(page, () => weegTest.klas.waiting() === 0);
  const stopped = new Promise((r) => server.once('exit', r));
  server.kill('SIGKILL');
  await stopped;
  await page.keyboard.press('Enter');
  await waitForText(page, 'Welkom in dit programma!');
  await page.keyboard.press('Enter');
  await waitForText(page, 'Kies een mogelijkheid.');
  await until(page, () => weegTest.klas.status().startsWith('offline: wordt later verstuurd'));
  ({ child: server, url } = await startServer(new URL(url).host));
  const upAt = Date.now();
  await until(page, () => weegTest.klas.waiting() === 0 && weegTest.klas.status() === 'verbonden', null);
  console.log(`# server up again to every waiting line acknowledged: ${Date.now() - upAt} ms`);
  const session = await page.evaluate(() => weegTest.klas.session());
  assert.equal(journalLines(journalOf(session)).length, await page.evaluate(() => weegTest.klas.numbered()));
  await context.close();
});

// A server that comes back with fewer lines than it acknowledged (a disk
// that lied, a store brought back from a copy): what the page still keeps
// goes again; what it has no more is told to the pupil and the teacher.
function addPupil(name) {
  return admin(['pupil', 'add', '3b', name]).trim().split('\t')[1];
}
// Keys from the first screen on, each sent in an answer of its own.
async function stepThrough(page, answered) {
  await until(page, () => weegTest.klas.waiting() === 0 && weegTest.klas.status() === 'verbonden');
  for (const [key, next] of [['Enter', 'Welkom in dit programma!'], ['Enter', 'Kies een mogelijkheid.']]) {
    const since = answered();
    await page.keyboard.press(key);
    await waitForText(page, next);
    await until(page, () => weegTest.klas.waiting() === 0);
    for (const end = Date.now() + 90000; answered() <= since; await new Promise((r) => setTimeout(r, 20))) {
      if (Date.now() > end) throw new Error('no answer to the line typed');
    }
  }
}

test('a page told of fewer lines than were acknowledged sends them again', async () => {
  const { context, page } = await newPupil();
  const bodies = [];
  let told = null;
  await page.route('**/api/journal', (route) => {
    const body = JSON.parse(route.request().postData());
    bodies.push(body);
    if (told === null && bodies.length === 3) {
      // The answer before this one acknowledged the previous request's lines.
      told = bodies[1].first - 1;
      return route.fulfill({ status: 409, contentType: 'application/json', body: JSON.stringify({ acked: told }) });
    }
    return route.continue();
  });
  await signIn(page, addPupil('Cas'));
  await waitForText(page, 'druk op [Enter]');
  await stepThrough(page, () => bodies.length);
  await until(page, () => weegTest.klas.waiting() === 0 && weegTest.klas.status() === 'verbonden');
  const again = bodies[3];
  assert.equal(again.first, told + 1);
  assert.deepEqual(again.lines.slice(0, bodies[1].lines.length), bodies[1].lines);
  const session = await page.evaluate(() => weegTest.klas.session());
  assert.equal(journalLines(journalOf(session)).length, await page.evaluate(() => weegTest.klas.numbered()));
  assert.equal(await status(page), 'verbonden');
  await context.close();
});

test('lines a store brought back from a copy lacks, and the page no longer keeps, are told to the pupil and the teacher', async () => {
  const { context, page } = await newPupil();
  let answers = 0;
  page.on('response', (r) => { if (r.url().endsWith('/api/journal') && r.status() === 200) ++answers; });
  await signIn(page, addPupil('Daan'));
  await waitForText(page, 'druk op [Enter]');
  await until(page, () => weegTest.klas.waiting() === 0);
  const copy = join(data, 'copy.db');
  rmSync(copy, { force: true });
  admin(['backup', copy]);
  const session = await page.evaluate(() => weegTest.klas.session());
  const inCopy = journalLines(journalOf(session)).length;
  // Two more answers: the page keeps only what the last one acknowledged.
  await stepThrough(page, () => answers);
  const acknowledged = await page.evaluate(() => weegTest.klas.numbered());
  const stopped = new Promise((r) => server.once('exit', r));
  server.kill('SIGKILL');
  await stopped;
  admin(['restore', copy]);
  ({ child: server, url } = await startServer(new URL(url).host));
  await page.keyboard.press('3');
  await until(page, () => weegTest.klas.status().startsWith('niet bewaard: '));
  assert.equal(await status(page), `niet bewaard: de server is regels ${inCopy + 1}-${acknowledged} kwijt`);

  const teacher = await browser.newContext();
  const r = await teacher.request.post(url + 'api/teacher/login',
    { data: { name: 'Juf Anna', password: 'een-lang-wachtwoord-voor-de-test' }, headers: { origin: url.replace(/\/$/, '') } });
  assert.equal(r.status(), 200);
  const tab = await teacher.newPage();
  await tab.goto(url + 'leraar/');
  await tab.click('text=3b');
  await tab.click('text=Daan');
  await until(tab, (t) => document.body.textContent.includes(t), `(regels ${inCopy + 1}-${acknowledged} zijn verloren gegaan)`, 20000);
  await teacher.close();
  await context.close();
});
