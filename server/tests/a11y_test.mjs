// WCAG 2.1 A and AA, as axe-core checks them in Chromium: every teacher's
// and admin's page reached by following the links from /leraar/ (with a
// class that has pupils, sessions and login cards), the pages a form leads
// to, and the pupil's page before and after signing in. Exits 77 (skipped)
// without Chromium, playwright-core or axe-core.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Client, classWith, cleanUp, encodeName, must, newStore, startServer, tempDir } from './klas.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const webRequire = createRequire(path.join(here, '../../web/package.json'));
const chromiumPath = process.env.WEEG_CHROMIUM || '/usr/bin/chromium';
function skip(why) {
  console.log(`skipped: ${why}`);
  process.exit(77);
}
if (!fs.existsSync(chromiumPath)) skip(`no Chromium at ${chromiumPath}`);
if (!process.env.WEEG) skip('WEEG (the program that records the journals) is not set');
let chromium, axeSource;
try {
  ({ chromium } = webRequire('playwright-core'));
  axeSource = fs.readFileSync(webRequire.resolve('axe-core/axe.min.js'), 'utf8');
} catch {
  skip('playwright-core or axe-core is not installed (npm ci in web/)');
}

const TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
let store, server, browser, codes;
const found = [];  // "page: rule (impact) at targets"
const checked = [];

// A session of exercise 1 with wrong steps, recorded by the program itself.
function recorded() {
  const dir = tempDir('a11y-journal');
  const file = path.join(dir, 'a.weeglog');
  const keys = '{Enter}{wait 250}{Enter}31{Enter}{wait 4000}0{Enter}{Enter}{wait 2660}0{Enter}{Enter}{wait 300}{Esc}{Esc}9';
  const r = spawnSync(process.env.WEEG, ['--headless', '--clock', '10:00:00.00', '--keys', keys, '--record', file],
    { cwd: dir, encoding: 'utf8', timeout: 60000 });
  assert.equal(r.status, 0, r.stderr);
  return fs.readFileSync(file, 'utf8').trimEnd().split('\n');
}

before(async () => {
  store = newStore();
  codes = classWith(store, 'Jansen', '2A', ['Anouk V', 'Bram', 'Émile']);
  classWith(store, 'Jansen', '2B', ['Daan']);
  must(store, ['teacher', 'add', 'Beheer', '--admin'], 'wachtwoord-van-Beheer\n');
  server = await startServer(store);
  const lines = recorded();
  for (const name of ['Anouk V', 'Bram']) {
    const c = new Client(server.url);
    const me = await c.loginPupil(codes[name]);
    const body = lines.filter((l) => !/^(pupil|pupil-id|date) /.test(l));
    const journal = [body[0], body[1], 'date 2026-12-01 10:00:00', `pupil ${encodeName(name)}`, `pupil-id ${me.pupil.id}`,
      ...body.slice(2)];
    assert.equal((await c.post('/api/journal', { session: randomUUID(), first: 1, lines: journal })).status, 200);
  }
  browser = await chromium.launch({ executablePath: chromiumPath, args: ['--disable-gpu'] });
});

after(async () => {
  if (browser) await browser.close();
  await cleanUp();
});

// axe needs its script in the page: the pages' own policy refuses inline
// script, so this context alone sets it aside.
async function contextAs(name) {
  const context = await browser.newContext({ bypassCSP: true, viewport: { width: 1366, height: 768 } });
  if (name) {
    const r = await context.request.post(server.url + '/api/teacher/login',
      { data: { name, password: 'wachtwoord-van-' + name }, headers: { origin: server.url } });
    assert.equal(r.status(), 200);
  }
  return context;
}

async function settled(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

async function check(page, label) {
  await page.addScriptTag({ content: axeSource });
  const result = await page.evaluate((tags) => window.axe.run(document, { runOnly: { type: 'tag', values: tags } }), TAGS);
  checked.push(label);
  for (const v of result.violations) {
    found.push(`${label}: ${v.id} (${v.impact}) at ${v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')}`);
  }
}

// Every HTML page under /leraar/ (and /privacy) that links lead to, from start.
async function crawl(context, start, label) {
  const page = await context.newPage();
  const seen = new Set();
  const queue = [start];
  while (queue.length && seen.size < 80) {
    const target = queue.shift();
    if (seen.has(target)) continue;
    seen.add(target);
    const head = await context.request.get(server.url + target);
    const type = head.headers()['content-type'] || '';
    if (!type.startsWith('text/html') || head.headers()['content-disposition']) continue;
    await page.goto(server.url + target);
    if (target.endsWith('/live')) await page.waitForSelector('#tiles li');
    await settled(page);
    await check(page, `${label} ${target}`);
    const links = await page.$$eval('a[href]:not([download])', (as) => as.map((a) => a.getAttribute('href')));
    for (const href of links) {
      const u = new URL(href, server.url + target);
      if (u.origin !== server.url) continue;
      const p = u.pathname + u.search;
      if ((p.startsWith('/leraar/') || p === '/privacy') && !/\.(xlsx|csv|DAT)$|\/export\b/.test(u.pathname)) queue.push(p);
    }
  }
  await page.close();
  return seen.size;
}

test('every teacher page, the admin pages and the pupil page: no WCAG 2.1 A or AA violation', async () => {
  const teacher = await contextAs('Jansen');
  const pages = await crawl(teacher, '/leraar/', 'leraar');
  assert.ok(pages >= 10, `only ${pages} teacher pages found`);
  assert.ok(checked.some((c) => c.endsWith('/live')) && checked.some((c) => c.includes('/sessie/')) &&
    checked.some((c) => c.includes('/voortgang')), checked.join('\n'));

  // The pages a form leads to: login cards, and a refusal.
  const page = await teacher.newPage();
  const klas = checked.find((c) => /^leraar \/leraar\/klas\/[^/]+$/.test(c)).split(' ')[1];
  await page.goto(server.url + klas);
  await page.fill('#namen', 'Fien\nGijs');
  await Promise.all([page.waitForNavigation(), page.click('form[action$="/leerlingen"] button[type=submit]')]);
  assert.match(await page.content(), /login-card/);
  await check(page, 'leraar aanmeldkaarten');
  const refused = await teacher.request.post(server.url + '/leraar/klassen',
    { form: { klas: 'X', csrf: 'fout' }, headers: { origin: server.url } });
  assert.equal(refused.status(), 403);
  await page.setContent(await refused.text());
  await check(page, 'leraar geweigerd');
  await teacher.close();

  const admin = await contextAs('Beheer');
  assert.ok(await crawl(admin, '/leraar/', 'beheer') >= 5);
  await admin.close();

  const nobody = await contextAs(null);
  const signIn = await nobody.newPage();
  await signIn.goto(server.url + '/leraar/');
  await check(signIn, 'aanmelden leraar');
  await signIn.goto(server.url + '/');
  await signIn.waitForSelector('#klas-code');
  await check(signIn, 'leerling aanmelden');
  await signIn.fill('#klas-code', codes['Émile']);
  await signIn.click('#klas-login button[type=submit]');
  await signIn.waitForFunction(() => window.weegTest && weegTest.screen() && weegTest.klas.status() === 'verbonden');
  await settled(signIn);
  await check(signIn, 'leerling in WEEG');
  await nobody.close();

  console.log(`# ${checked.length} pages checked against ${TAGS.join(', ')}:\n# ${checked.join('\n# ')}`);
  assert.deepEqual(found, []);
});
