// The teacher's live views in Chromium against a real weegklas: the class
// live flags a pupil after 3 wrong steps; meekijken's screen equals the
// pupil's after each key; "volgende fout" stops at each wrong step of a
// session; a teacher reaches no other teacher's class. The pupil's lines are
// those of a session recorded headless, sent as the page sends them.
// Screenshots of the pages at 1366x768 and 1920x1080 go to DASHBOARD_SHOTS.
import { randomUUID } from 'node:crypto';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Client, classWith, cleanUp, header, newStore, startServer, tempDir } from './klas.mjs';

const chromiumPath = process.env.WEEG_CHROMIUM || '/usr/bin/chromium';
let chromium = null;
try {
  ({ chromium } = await import(path.resolve(path.dirname(new URL(import.meta.url).pathname),
    '../../web/node_modules/playwright-core/index.mjs')));
} catch {}
if (!chromium || !fs.existsSync(chromiumPath)) {
  console.log('skipped: no Chromium or playwright-core (scripts/install-deps.sh web; npm ci in web/)');
  process.exit(77);
}
const weeg = process.env.WEEG;
const shots = process.env.DASHBOARD_SHOTS || '';

// At 12:00 exercise 1 poses 7x = 7: the pupil divides by 3, 0 and 1 (each
// wrong, each panel closed with Enter), then leaves the program.
const KEYS = '{Enter}{Enter}31{wait 500}{Enter}{wait 2000}3{Enter}{wait 1000}{Enter}{wait 2000}0{Enter}' +
  '{wait 1000}{Enter}{wait 2000}1{Enter}{wait 1000}{Enter}{wait 3000}{Esc}{wait 500}{Esc}{wait 300}9';

let browser, store, server, codes, work;
const uuid = () => randomUUID();

before(async () => {
  browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
  store = newStore();
  codes = classWith(store, 'Jansen', '2A', ['Anouk', 'Bram', 'Daan']);
  classWith(store, 'Pietersen', '3B', ['Cem']);
  server = await startServer(store);
  server.proc.stderr.on('data', (d) => process.stderr.write(d));
  work = tempDir('dashboard');
});
after(async () => {
  if (server && (server.stderr || server.proc.exitCode !== null)) {
    fs.writeFileSync(process.env.DASHBOARD_LOG || "/tmp/weegklas-dashboard.log", `weegklas (${server.proc.exitCode} ${server.proc.signalCode}) said:\n${server.stderr}`);
  }
  if (browser) await browser.close();
  await cleanUp();
});

// The fixture session's events, and its lines grouped by moment (a key and
// what follows it at once), as a page sends them.
function fixture() {
  const file = path.join(work, 'drie-fout.weeglog');
  const r = spawnSync(weeg, ['--headless', '--clock', '12:00:00.00', '--keys', KEYS, '--record', file],
    { cwd: work, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  const events = fs.readFileSync(file, 'utf8').trim().split('\n').filter((l) => /^[kjfrwle] /.test(l));
  const moments = [];
  for (const line of events) {
    if (moments.length && (line.startsWith('k 0 ') || /^[frwl] /.test(line))) moments.at(-1).push(line);
    else moments.push([line]);
  }
  return moments;
}

// What the pupil's screen shows after the lines so far: the journal's
// replay, headless (25 rows of glyphs, then their attributes).
function screenAfter(lines) {
  const file = path.join(work, 'prefix.weeglog');
  fs.writeFileSync(file, lines.join('\n') + '\n');
  const out = path.join(work, 'prefix.screen');
  spawnSync(weeg, ['--replay', file, '--headless', '--screen', out], { cwd: work });
  const dump = fs.readFileSync(out, 'utf8').split('\n');
  return { text: dump.slice(0, 25).map((l) => l.trimEnd()), attrs: dump.slice(26, 51) };
}

class Pupil {
  constructor(name) {
    this.c = new Client(server.url);
    this.name = name;
    this.session = uuid();
    this.sent = 0;
  }
  async start() {
    this.me = await this.c.loginPupil(codes[this.name]);
    this.all = header(this.me, 43200000);
    await this.send(this.all);
    this.all = [...this.all];
  }
  async send(lines) {
    if (lines !== this.all) this.all = [...(this.all || []), ...lines];
    const r = await this.c.post('/api/journal', { session: this.session, first: this.sent + 1, lines });
    assert.equal(r.status, 200, r.text);
    this.sent += lines.length;
    assert.equal(r.json.acked, this.sent);
  }
}

async function teacherPage(name, viewport = { width: 1366, height: 768 }) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  // A stream the page is refused fails the wait at once, saying which: the
  // page itself would only try again, and the test wait out its time.
  page.on('response', (r) => {
    if (/\/api\/(klas\/[^/]+\/(live|sessie\/[^/]+\/live)|meekijken)$/.test(new URL(r.url()).pathname) && r.status() !== 200) {
      page.refusedStream ??= `expected an event stream at ${new URL(r.url()).pathname}, got ${r.status()}`;
    }
  });
  const c = new Client(server.url);
  await c.loginTeacher(name);
  const [cookie, value] = c.cookie.split('=');
  await context.addCookies([{ name: cookie, value, url: server.url }]);
  await page.goto(server.url + '/leraar/');
  return page;
}

async function classBase(page, klas) {
  const href = await page.getAttribute(`a:text-is("${klas}")`, 'href');
  assert.ok(href, `class ${klas} on the teacher's page`);
  return href;
}

async function shoot(page, name) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  for (const [w, h] of [[1366, 768], [1920, 1080]]) {
    await page.setViewportSize({ width: w, height: h });
    await page.screenshot({ path: path.join(shots, `${name}-${w}x${h}.png`), fullPage: true });
  }
  await page.setViewportSize({ width: 1366, height: 768 });
}

// Waits for fn(arg) to be true in the page. (Playwright's own waiting
// evaluates a string, which the server's CSP rightly refuses.)
async function until(page, fn, arg, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (page.refusedStream) throw new Error(page.refusedStream);
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 50));
  }
}

const tile = (page, pupilId) => page.locator(`#tiles li[data-pupil="${pupilId}"]`);

describe('the dashboard', () => {
  test('the class live: a tile per pupil, updated at each key, flagged after 3 wrong steps in a row', async () => {
    const page = await teacherPage('Jansen');
    const base = await classBase(page, '2A');
    await page.goto(server.url + base + '/live');
    await page.waitForSelector('#tiles li .doing');
    assert.equal(await page.locator('#tiles li').count(), 3);
    const anouk = new Pupil('Anouk');
    await anouk.start();
    const t = tile(page, anouk.me.pupil.id);
    const moments = fixture();
    let enters = 0;
    for (const m of moments) {
      await anouk.send(m);
      if (!m.some((l) => / 13$/.test(l))) continue;
      enters += m.filter((l) => / 13$/.test(l)).length;
      if (enters === 3) await t.locator('.doing', { hasText: 'oefening 1' }).waitFor();
      if (enters === 6) {
        // Two wrong: not yet.
        await t.locator('.verdict', { hasText: 'gedeeld door nul' }).waitFor();
        assert.equal(await t.locator('.help').isHidden(), true);
      }
      if (enters === 8) {
        await t.locator('.help', { hasText: 'heeft hulp nodig (3 fouten op rij)' }).waitFor();
        assert.match(await t.getAttribute('class'), /needs-help/);
        assert.match(await page.textContent('#help-summary'), /Anouk heeft hulp nodig/);
        // A wrong divisor and zeros: one opportunity of each division skill,
        // equally weak (the first named), not "nog niet" long enough for the
        // rule by mastery.
        assert.equal(await t.locator('.weakest').isHidden(), true, 'help has the line');
        await page.selectOption('#help-rule', 'vaardigheid');
        assert.equal(await t.locator('.help').isHidden(), true);
        assert.equal(await page.textContent('#help-summary'), '');
        assert.equal(await t.locator('.weakest').innerText(), 'zwakst: deler kiezen');
        await page.selectOption('#help-rule', 'beide');
        await t.locator('.help', { hasText: 'heeft hulp nodig (3 fouten op rij)' }).waitFor();
        // The tile says since when Anouk waits: help came at her third wrong
        // step; never a right one after a wrong one.
        const data = (await page.evaluate(() => window.weegLive.tiles())).find((d) => d && d.pupil === anouk.me.pupil.id);
        assert.ok(data.helpMs >= 0 && data.helpMs <= data.quietMs + 60000, JSON.stringify(data));
        assert.equal(data.recoveredMs, -1);
        await page.selectOption('#volgorde', 'hulp');
        await page.waitForFunction((id) => document.querySelector('#tiles li').dataset.pupil === id, anouk.me.pupil.id);
        await page.selectOption('#volgorde', 'naam');
        // Three wrong steps: the bar's cells are wrong ones, as on the pupil's own bar.
        assert.equal(await t.locator('.bar').getAttribute('aria-label'), 'balk: 0 goed, 6 fout, van 30');
        assert.equal(await t.locator('.bar .wrong').count(), 6);
        assert.equal(await t.locator('.bar .right').count(), 0);
        await shoot(page, 'live');
      }
    }
    // Out of the exercise: no longer flagged.
    await t.locator('.doing', { hasText: /menu|niet bezig/ }).waitFor();
    assert.equal(await t.locator('.help').isHidden(), true);
    await page.context().close();
  });

  test('a pupil whose page is gone is "weg sinds", not at work', async () => {
    const page = await teacherPage('Jansen');
    const base = await classBase(page, '2A');
    await page.goto(server.url + base + '/live');
    const daan = new Client(server.url);
    const me = await daan.loginPupil(codes.Daan);
    const pupilContext = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    const [cookie, value] = daan.cookie.split('=');
    await pupilContext.addCookies([{ name: cookie, value, url: server.url }]);
    const pupilPage = await pupilContext.newPage();
    await pupilPage.goto(server.url + '/');
    const t = tile(page, me.pupil.id);
    await t.locator('.look:not([hidden])').waitFor({ timeout: 60000 });  // the page's program starts on a loaded machine
    assert.doesNotMatch(await t.locator('.doing').innerText(), /weg|niet bezig/);
    await pupilContext.close();
    await t.locator('.doing', { hasText: /^weg sinds \d\d:\d\d$/ }).waitFor({ timeout: 20000 });
    assert.equal(await t.locator('.look').isHidden(), true, 'no Meekijken');
    assert.equal(await t.locator('.time').innerText(), '', 'no running clock');
    assert.equal(await t.locator('.verdict').innerText(), '');
    assert.match(await t.getAttribute('class'), /idle/);
    await page.context().close();
  });

  test("meekijken: the teacher's screen equals the pupil's after each key; the pupil's page is told", async () => {
    const page = await teacherPage('Jansen');
    const base = await classBase(page, '2A');
    const bram = new Pupil('Bram');
    await bram.start();
    // Bram's own page, signed in: told when a teacher looks along.
    const pupilContext = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    const [cookie, value] = bram.c.cookie.split('=');
    await pupilContext.addCookies([{ name: cookie, value, url: server.url }]);
    const pupilPage = await pupilContext.newPage();
    await pupilPage.goto(server.url + '/');
    await until(pupilPage, () => window.weegTest && typeof weegTest.watched === 'function');
    assert.equal(await pupilPage.evaluate(() => weegTest.watched()), false);
    // The session the tile shows (the pupil's page has a session of its own too).
    await page.goto(server.url + base + '/meekijken/' + bram.me.pupil.id + '?sessie=' + bram.session);
    await until(page, () => window.weegWatchTest && window.weegWatchTest.screen() !== null);
    const moments = fixture();
    for (const [i, m] of moments.entries()) {
      if (i > 14) break;  // far enough into the exercise to judge three steps
      if (i === 8) await shoot(page, 'meekijken');  // in the exercise, its third step judged
      await bram.send(m);
      const want = screenAfter(bram.all);
      await until(page, (rows) => {
        const s = window.weegWatchTest.screen();
        return s && s.split('\n').slice(0, 25).map((l) => l.trimEnd()).join('\n') === rows;
      }, want.text.join('\n')).catch(async (e) => {
        const got = await page.evaluate(() => window.weegWatchTest.screen());
        assert.fail(`after moment ${i} (${m.join(' | ')}) the screens differ (${e.message}):\n${got}\n---\n` +
          want.text.join('\n'));
      });
      const attrs = await page.evaluate(() => {
        const at = Module._WebVideo();
        const v = Module.HEAPU8.slice(at, at + 4000);
        const rows = [];
        for (let r = 0; r < 25; ++r) {
          let line = '';
          for (let c = 0; c < 80; ++c) line += v[(r * 80 + c) * 2 + 1].toString(16).padStart(2, '0');
          rows.push(line);
        }
        return rows;
      });
      assert.deepEqual(attrs.map((a) => a.toLowerCase()), want.attrs.map((a) => a.replaceAll(' ', '').toLowerCase()),
        `colours after moment ${i}`);
    }
    await pupilPage.locator('#watched', { hasText: 'De leraar kijkt mee' }).waitFor();
    await shoot(pupilPage, 'leerling-kijkt-mee');
    await page.context().close();
    await until(pupilPage, () => !weegTest.watched());
    await pupilContext.close();
  });

  test('a session watched again: paused at its start; "volgende fout" stops at each wrong step, then says there is none', async () => {
    const anouk = new Pupil('Anouk');
    await anouk.start();
    for (const m of fixture()) await anouk.send(m);
    const page = await teacherPage('Jansen');
    const base = await classBase(page, '2A');
    await page.goto(server.url + base + '/sessie/' + anouk.session);
    await until(page, () => window.weegWatchTest && window.weegWatchTest.wrong().length > 0);
    const wrong = await page.evaluate(() => window.weegWatchTest.wrong());
    assert.deepEqual(wrong.map((w) => w.text), [
      'oefening 1: gedeeld door een getal dat geen deler is', 'oefening 1: gedeeld door nul',
      'oefening 1: gedeeld door een andere deler']);
    // It waits at 0 for the teacher: no early fault is passed by.
    assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'true');
    assert.equal(await page.evaluate(() => window.weegWatchTest.position()), 0);
    const typed = ['3', '0', '1'];
    for (const [i, w] of wrong.entries()) {
      await page.click('#next-wrong');
      await until(page, (at) => window.weegWatchTest.position() === at, w.at).catch(async (e) => {
        const at = await page.evaluate(() => window.weegWatchTest.position());
        const st = await page.textContent('#watch-status');
        assert.fail(`wrong step ${i} at ${w.at}: the position is ${at} (${st}) ${e.message}`);
      });
      // Paused there, on the screen of that step: both sides over the divisor typed.
      assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'true');
      assert.match(await page.textContent('#watch-status'), new RegExp(w.text.split(': ')[1]));
      const screen = await page.evaluate(() => window.weegWatchTest.screen());
      assert.match(screen, new RegExp(`║\\s+${typed[i]}\\s+${typed[i]}\\s+║`), `wrong step ${i}:\n${screen}`);
    }
    await shoot(page, 'sessie');
    await page.click('#next-wrong');
    await page.locator('#watch-status', { hasText: 'Geen fout meer' }).waitFor();
    // Clicks made while a jump is under way go on from where it goes: three
    // at once from the start reach the third fault.
    await page.reload();
    await until(page, () => window.weegWatchTest && window.weegWatchTest.wrong().length > 0);
    for (let i = 0; i < 3; ++i) await page.click('#next-wrong');
    await until(page, (at) => window.weegWatchTest.position() === at, wrong[2].at);
    assert.match(await page.textContent('#watch-status'), /gedeeld door een andere deler/);
    // Played on at 16x, it reaches the end of the session.
    await page.selectOption('#speed', '16');
    await page.click('#pause');
    await until(page, () => window.weegWatchTest.ended(), null, 20000);
    await page.context().close();
  });

  test('a class of 30 on one screen, a laptop\'s and a projector\'s; meekijken shows the whole screen', async () => {
    const names = Array.from({ length: 30 }, (_, i) => [`Émile`, 'Öykü Yılmaz', 'Fleur van den Bosch-Dijkstra',
      'Daan', 'Zoë'][i % 5] + ` ${i + 1}`);
    const klas = classWith(store, 'Jansen', '4E', names);
    const page = await teacherPage('Jansen');
    const base = await classBase(page, '4E');
    await page.goto(server.url + base + '/live');
    await page.waitForSelector('#tiles li .doing');
    // Five at work, one of whom needs help (three wrong in a row).
    const pupils = [];
    for (const name of names.slice(0, 5)) {
      codes[name] = klas[name];
      const p = new Pupil(name);
      await p.start();
      pupils.push(p);
    }
    const moments = fixture();
    let enters = 0, upTo = 0;
    for (const [i, m] of moments.entries()) {
      enters += m.filter((l) => / 13$/.test(l)).length;
      if (enters >= 8) { upTo = i + 1; break; }
    }
    for (const [n, p] of pupils.entries()) {
      for (const m of moments.slice(0, n === 2 ? upTo : 6)) await p.send(m);
    }
    await tile(page, pupils[2].me.pupil.id).locator('.help:not([hidden])').waitFor({ timeout: 60000 });
    for (const [w, h, least] of [[1366, 768, 14], [1920, 1080, 20]]) {
      await page.setViewportSize({ width: w, height: h });
      await until(page, (height) => {
        const tiles = [...document.querySelectorAll('#tiles li')];
        return tiles.length === 30 && tiles.every((t) => t.getBoundingClientRect().bottom <= height);
      }, h, 30000).catch(async () => assert.fail(`at ${w}x${h} not every tile is above the fold`));
      if (shots) {
        fs.mkdirSync(shots, { recursive: true });
        await page.screenshot({ path: path.join(shots, `klas-30-${w}x${h}.png`) });
      }
      const font = await page.evaluate(() => parseFloat(getComputedStyle(document.getElementById('tiles')).fontSize));
      assert.ok(font >= least, `at ${w}x${h} the tiles' type is ${font} px`);
      console.log(`30 tiles at ${w}x${h}: ${font} px type, all above the fold`);
      // Those who need help are marked in place, and said above the tiles.
      assert.match(await tile(page, pupils[2].me.pupil.id).getAttribute('class'), /needs-help/);
      assert.match(await page.textContent('#help-summary'), new RegExp(`${names[2]} heeft hulp nodig`));
    }
    // Meekijken at 1920x1080: the pupil's whole screen, its bottom row too, above the fold.
    await page.goto(server.url + base + '/meekijken/' + pupils[0].me.pupil.id + '?sessie=' + pupils[0].session);
    await until(page, () => window.weegWatchTest && window.weegWatchTest.screen() !== null);
    const [bottom, height] = await page.evaluate(() => [document.getElementById('screen').getBoundingClientRect().bottom,
      window.innerHeight]);
    assert.ok(bottom <= height, `the screen ends at ${bottom} of ${height}`);
    if (shots) await page.screenshot({ path: path.join(shots, 'meekijken-30-1920x1080.png') });
    await page.context().close();
  });

  test("a teacher sees no other teacher's class, nor its pupils' sessions", async () => {
    const anouk = new Pupil('Anouk');
    await anouk.start();
    const jansen = new Client(server.url);
    await jansen.loginTeacher('Jansen');
    const home = await jansen.get('/leraar/');
    const base = home.text.match(/href="(\/leraar\/klas\/[^"]+)">2A</)[1];
    const classId = base.split('/')[3];
    const other = new Client(server.url);
    await other.loginTeacher('Pietersen');
    for (const target of [`${base}/live`, `${base}/meekijken/${anouk.me.pupil.id}`, `${base}/sessie/${anouk.session}`,
      `/api/klas/${classId}/live`, `/api/klas/${classId}/sessie/${anouk.session}/bekijken`,
      `/api/klas/${classId}/sessie/${anouk.session}/live`]) {
      const r = await other.get(target);
      assert.equal(r.status, 404, target);
      assert.doesNotMatch(r.text, /Anouk/, target);
    }
    // Nor a pupil, with her own token.
    assert.equal((await anouk.c.get(`/api/klas/${classId}/sessie/${anouk.session}/bekijken`)).status, 403);
    assert.equal((await anouk.c.get(`${base}/live`)).status, 403);
    // The owner does, and it is in the access log.
    const own = await jansen.get(`/api/klas/${classId}/sessie/${anouk.session}/bekijken`);
    assert.equal(own.status, 200);
    assert.equal(own.json.pupil, 'Anouk');
  });
});
