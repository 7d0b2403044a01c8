// The page in a real browser: Debian's Chromium, headless, driven by
// playwright-core, the built page served on 127.0.0.1.
//   node web/tests/run.mjs [build/web] [--shard=I/N]
// With a shard, only every N-th test from the I-th (1-based) runs, so that
// ctest can run the shards side by side. Exits 77 (skipped) when the page
// is not built or there is no Chromium.
import { cpSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { after, before, test as nodeTest } from 'node:test';
import assert from 'node:assert/strict';

import { serve } from './serve.mjs';
import { chromiumPath, requireChromium, scoreList, skip } from './browser.mjs';
import { parseKeys } from './keys.mjs';
import { touchWalkTests } from './touch_walk.mjs';
import { pageGuideTests } from './page_guide.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const shardArg = args.find((a) => a.startsWith('--shard='));
const [shard, shards] = shardArg ? shardArg.slice(8).split('/').map(Number) : [1, 1];
const root = resolve(args.find((a) => !a.startsWith('--')) || join(here, '../../build/web'));
let testIndex = 0;
function test(name, body) {
  if (testIndex++ % shards === shard - 1) nodeTest(name, body);
}

if (!existsSync(join(root, 'weeg.wasm'))) skip(`no page built in ${root} (make web)`);
const chromium = await requireChromium();

// Every wait is for a state of the page (a text shown, the program waiting
// for a key, a save stored), never for a guessed time. This limit only
// stops a page that is broken and never gets there; it is generous, since
// a loaded machine may run the page many times slower.
const STATE_LIMIT_MS = 90000;

let server, browser;
before(async () => {
  server = await serve(root);
  browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'] });
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    context.setDefaultTimeout(STATE_LIMIT_MS);
    return context;
  };
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// The page as a server gives it, and as a folder on disk (a USB stick) opens.
const served = () => server.url;
const fromDisk = () => pathToFileURL(root).href + '/';

// A replay in virtual time (a query with clock=) waits for its key script.
async function open(context, query = '', base = served()) {
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  await page.goto(base + 'index.html' + query);
  if (query.includes('clock=')) {
    await page.waitForFunction(() => window.weegTest && weegTest.storageReady());
  } else {
    await page.waitForFunction(() => window.weegTest && weegTest.screen() !== null);
  }
  return page;
}

const screenText = (page) => page.evaluate(() => weegTest.screen().text.join('\n'));

// Waits until the text shows, or the program waits for a key without it.
async function waitForText(page, text) {
  await page.waitForFunction((t) => (weegTest.screen() !== null && weegTest.screen().text.join('\n').includes(t)) ||
    weegTest.waitsForKey(), text).catch(() => {});  // the screen tells below
  const screen = await page.evaluate(() => (weegTest.screen() ? weegTest.screen().text.join('\n') : '(no screen yet)'));
  if (!screen.includes(text)) throw new Error(`"${text}" did not appear; the screen shows:\n${screen}`);
}

test('the screen fills the space: a whole-number scale where little is lost, else the sharpest that fits; 4:3; a phone upright', async () => {
  // [viewport, touch, 4:3, check]
  const cases = [
    [{ width: 1600, height: 1000 }, false, false, (p) => {
      assert.deepEqual(p.css, [1440, 800]);
      assert.deepEqual([p.backing, p.smooth], [[720, 400], false]);
    }],
    // A Chromebook: twice the picture, scaled down smoothly to what fits.
    [{ width: 1366, height: 768 }, false, false, (p, stage) => {
      assert.ok(p.css[0] === stage[0] || p.css[1] === stage[1], `${p.css} fills ${stage}`);
      assert.ok(Math.abs(p.css[0] * 400 / 720 - p.css[1]) <= 1, `${p.css} keeps its shape`);
      assert.deepEqual([p.backing, p.smooth], [[1440, 800], true]);
    }],
    [{ width: 1366, height: 768 }, false, true, (p, stage) => {
      assert.equal(p.css[1], stage[1]);
      assert.ok(Math.abs(p.css[0] * 3 / 4 - p.css[1]) <= 1, `${p.css} is 4:3`);
      assert.deepEqual([p.backing, p.smooth], [[1440, 800], true]);
    }],
    // A phone held upright: as wide as the phone, the keys right below.
    // Below the keys, in the half that was empty, a band around the cursor
    // at twice the letters' size, as wide as the phone.
    [{ width: 390, height: 844 }, true, false, (p, stage, keysTop, zoomed) => {
      assert.equal(p.css[0], 390);
      assert.ok(keysTop >= p.css[1] && keysTop < p.css[1] + 20, `keys at ${keysTop}, screen ${p.css[1]} high`);
      assert.ok(zoomed.shown, 'the band is shown');
      assert.equal(Math.round(zoomed.box.width), 390);
      assert.ok(zoomed.box.top >= 844 / 2 && zoomed.box.bottom <= 844, JSON.stringify(zoomed.box));
      assert.ok(zoomed.box.width / zoomed.band.w >= 2 * p.css[0] / 720, 'twice the letters');
    }],
  ];
  for (const [viewport, touch, fourThree, check] of cases) {
    const context = await browser.newContext({ viewport, hasTouch: touch, isMobile: touch });
    const page = await open(context);
    await waitForText(page, 'druk op [Enter]');
    if (fourThree) await page.click('#look');
    else await page.evaluate(() => weegTest.setLook(false));
    await page.waitForFunction(() => weegTest.touchKeys().length > 0 || !document.querySelector('#touch-keys:not([hidden])'));
    const [placement, stage, keysTop, zoomed] = await page.evaluate(() => [weegTest.placement(),
      [document.getElementById('stage').clientWidth, document.getElementById('stage').clientHeight],
      document.getElementById('touch-keys').getBoundingClientRect().top, weegTest.zoomed()]);
    check(placement, stage, keysTop, zoomed);
    if (!touch) assert.equal(zoomed.shown, false, 'no band on a screen held wide');
    await context.close();
  }
});

test('a phone upright: the band below the keys follows the cursor into an exercise\'s field', async () => {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true,
    deviceScaleFactor: 3 });
  const page = await open(context, '?clock=12:00:00.00&touch');
  await page.evaluate((k) => weegTest.script(k), parseKeys('{Enter}{Enter}31{Enter}'));
  await waitForText(page, 'Tik een getal in');
  await page.waitForFunction(() => {
    const { band } = weegTest.zoomed();
    const [column, row, shown] = weegTest.screen().cursor;
    const x = (column - 1) * 9, y = (row - 1) * 16;
    return shown && x >= band.x && x < band.x + band.w && y >= band.y && y < band.y + band.h;
  });
  if (process.env.WEB_SHOTS) await page.screenshot({ path: join(process.env.WEB_SHOTS, 'telefoon-390x844.png') });
  await context.close();
});

// Where a text stands on the screen: [column, row], 1-based.
// From the intro through the welcome screen (sound chosen with j, or not
// with Enter) to the main menu.
async function toMenu(page, answer = 'Enter') {
  await waitForText(page, 'druk op [Enter]');
  await page.keyboard.press('Enter');
  await waitForText(page, 'Welkom in dit programma!');
  await page.keyboard.press(answer);
  await waitForText(page, 'Kies een mogelijkheid.');
}

async function find(page, text) {
  const lines = (await page.evaluate(() => weegTest.screen().text));
  for (let row = 0; row < lines.length; ++row) {
    const col = Array.from(lines[row]).join('').indexOf(text);
    if (col >= 0) return [col + 1, row + 1];
  }
  return null;
}

function decodeList(bytes) {
  const list = [];
  for (let i = 0; i < 12; ++i) {
    const at = i * 260;
    const length = bytes[at + 2];
    list.push({
      score: bytes[at] | (bytes[at + 1] << 8),
      name: String.fromCharCode(...bytes.slice(at + 3, at + 3 + length)),
      level: bytes[at + 258] | (bytes[at + 259] << 8),
    });
  }
  return list;
}
const SCHOOL_LIST = scoreList(Array.from({ length: 12 }, (_, i) => [`Leerling ${i + 1}`, i < 9 ? 90 - 5 * i : 1, 1]));

test('intro, welcome and main menu, painted in the VGA colours', async () => {
  const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
  const page = await open(context);
  await toMenu(page);
  const [col, row] = await find(page, '1 =  Instructies');
  const screen = await page.evaluate(() => weegTest.screen());
  assert.equal(screen.attrs[row - 1][col - 1], 0x1e, 'menu text yellow on blue');
  // A blank cell of the menu window, left of its text: the VGA's blue.
  const x = (col - 3) * 9 + 4, y = (row - 1) * 16 + 8;
  await page.waitForFunction(() => weegTest.waitsForKey() && weegTest.painted());
  assert.deepEqual(await page.evaluate(([x, y]) => weegTest.pixel(x, y), [x, y]), [0, 0, 170]);
  await context.close();
});

test('keys arrive as the PC keyboard gave them, the browser\'s own meaning of them suppressed', async () => {
  const context = await browser.newContext();
  const page = await open(context);
  await toMenu(page);
  // What the page itself would do with each key, seen after the page's handler.
  await page.evaluate(() => {
    window.prevented = [];
    window.addEventListener('keydown', (e) => window.prevented.push([e.key, e.defaultPrevented]));
  });
  const cases = [
    ['F1', [0, 59]], ['F2', [0, 60]], ['Home', [0, 71]], ['ArrowUp', [0, 72]], ['PageUp', [0, 73]],
    ['ArrowLeft', [0, 75]], ['ArrowRight', [0, 77]], ['End', [0, 79]], ['ArrowDown', [0, 80]],
    ['PageDown', [0, 81]], ['Insert', [0, 82]], ['Delete', [0, 83]], ['Backspace', [8]], ['Tab', [9]],
    ['x', [120]], ['é', [130]], ['Control+r', null],
  ];
  const before = (await page.evaluate(() => weegTest.typed())).length;
  for (const [key] of cases) {
    if (key === 'é') {  // not on the test keyboard's layout: as a keyboard with it would send it
      await page.evaluate(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'é', bubbles: true, cancelable: true })));
    } else {
      await page.keyboard.press(key === 'Control+r' ? 'Control+KeyR' : key);
    }
  }
  const typed = (await page.evaluate(() => weegTest.typed())).slice(before);
  assert.deepEqual(typed, cases.filter(([, bytes]) => bytes).map(([, bytes]) => bytes));
  const prevented = await page.evaluate(() => window.prevented);
  for (const [key, done] of prevented) assert.equal(done, key !== 'r' && key !== 'Control', key);
  await waitForText(page, 'Kies een mogelijkheid.');  // none of them was a menu choice
  await context.close();
});

test('exercise 1 played right once, read off the screen', async () => {
  const context = await browser.newContext();
  const page = await open(context);
  await toMenu(page);
  await page.keyboard.type('31');
  await waitForText(page, 'In oefening 1');
  await page.keyboard.press('Enter');
  await waitForText(page, 'Tik een getal in');
  const equation = /(-?\d+)x +=  +(-?\d+)/.exec(await screenText(page));
  assert.ok(equation, 'an equation ax = p on the screen');
  const a = Number(equation[1]), p = Number(equation[2]);
  await page.keyboard.type(String(a));
  await page.keyboard.press('Enter');
  await waitForText(page, 'Goed!');
  await waitForText(page, `Delen door ${a} maakt de`);
  assert.match(await screenText(page), /║ {3}█+▒+ {3}║/, 'the progress bar has grown');
  await page.keyboard.press('Enter');
  await waitForText(page, `vereenvoudigd tot  x = ${p / a} .`);
  await context.close();
});

// The headless game test's replay from 12:00: level 1's first equation
// solved once (5 points), Esc, the score list, the name (and with it the
// save), then out with x and 9.
function gameToSave(name) {
  let keys = '{Enter}{Enter}4{Enter}{Enter}1{Enter}{wait 100}{Down}';
  for (let i = 0; i < 2; ++i) keys += '{wait 300}{Down}';
  keys += '{wait 1000}{Left}{wait 300}{End}{wait 3000}{Tab}{wait 200}{Down}';
  for (let i = 0; i < 5; ++i) keys += '{wait 300}{Down}';
  keys += `{wait 1000}{Right}{wait 300}{End}{wait 5000}{Esc}{wait 8000}${name}{Enter}`;
  return parseKeys(keys);
}
const GAME_END = parseKeys('{wait 3000}x9');
const gameKeys = (name) => gameToSave(name).concat(GAME_END);
// The program's exit status, once it has ended; an error when it waits for
// a key instead (the keys ran out).
async function ended(page) {
  await page.waitForFunction(() => weegTest.ended() !== null || weegTest.waitsForKey());
  const status = await page.evaluate(() => weegTest.ended());
  if (status === null) throw new Error(`the program waits for a key; the screen shows:\n${await screenText(page)}`);
  return status;
}
// The speaker's sound has been rendered and played (or skipped) to its end.
const soundPlayed = (page) => page.waitForFunction(() => {
  const a = weegTest.audio();
  return a.created && !a.rendering && a.playedUntil >= a.loudUntil;
});

for (const [where, base] of [['served', served], ['opened from disk', fromDisk]]) {
  test(`a game whose score enters the list is still there after a reload (${where})`, async () => {
    const context = await browser.newContext();
    const page = await open(context, '?clock=12:00:00.00', base());
    assert.equal(await page.evaluate((b) => weegTest.loadScoreList(b), Array.from(SCHOOL_LIST)), true);
    await page.evaluate((k) => weegTest.script(k), gameKeys('Ria'));
    assert.equal(await ended(page), 0);
    assert.equal(await page.isVisible('#restart'), true);

    await page.goto(base() + 'index.html');
    await page.waitForFunction(() => window.weegTest && weegTest.screen() !== null);
    const list = decodeList(await page.evaluate(() => weegTest.storedScoreList()));
    assert.deepEqual(list[9], { score: 5, name: 'Ria', level: 1 });
    assert.equal(list[8].name, 'Leerling 9');
    assert.equal(list[10].name, 'Leerling 10');
    assert.equal(await page.evaluate(() => weegTest.status()), '', 'no word of storage trouble');
    await context.close();
  });
}

const storedList = async (page) => decodeList(await page.evaluate(() => weegTest.storedScoreList()));
// The list in the browser's storage once it holds the names (read again at
// each frame).
async function storedWith(page, names) {
  for (;;) {
    const list = await storedList(page);
    if (names.every((n) => list.some((e) => e.name === n))) return list;
    await page.evaluate(() => new Promise(requestAnimationFrame));
  }
}
// A page of the same origin that asks for the score list's lock (by the
// page's name for it) and keeps it until told.
async function lockHolder(context) {
  const page = await context.newPage();
  await page.goto(server.url + 'icon.svg');
  await page.evaluate(() => { window.holds = []; });
  const ours = (locks) => locks.filter((l) => l.name === 'weeg-score-list');
  const query = () => page.evaluate(() => navigator.locks.query());
  const pending = async () => ours((await query()).pending).length;
  return {
    // Asks for the lock; returns its number, for held() and release().
    ask: () => page.evaluate(() => {
      const hold = {};
      hold.held = new Promise((held) => navigator.locks.request('weeg-score-list',
        () => new Promise((release) => { hold.release = release; held(); })));
      return window.holds.push(hold) - 1;
    }),
    held: (i) => page.evaluate((i) => window.holds[i].held, i),
    locks: async () => {
      const { held, pending } = await query();
      return { held: ours(held), pending: ours(pending) };
    },
    release: (i) => page.evaluate((i) => window.holds[i].release(), i),
    // Until exactly n requests for the lock wait.
    pendingIs: async (n) => {
      while (await pending() !== n) await page.evaluate(() => new Promise(requestAnimationFrame));
    },
  };
}
const script = (tab, keys) => tab.evaluate((k) => weegTest.script(k), keys);

test('two tabs saving their games at once keep both scores, whichever way their saves and ends meet', async () => {
  const context = await browser.newContext();
  const [a, b] = [await open(context, '?clock=12:00:00.00'), await open(context, '?clock=12:00:00.00')];
  assert.equal(await a.evaluate((l) => weegTest.loadScoreList(l), Array.from(SCHOOL_LIST)), true);
  await b.waitForFunction((l) => String(weegTest.viewScoreList()) === String(l), Array.from(SCHOOL_LIST));
  // A saves; B saves after it; A's game ends before A has read B's save in
  // (a third page takes the lock in between), and A's copy of the list,
  // older than what is stored, must not be stored over it.
  const holder = await lockHolder(context);
  await script(a, gameToSave('Ria'));
  await storedWith(b, ['Ria']);
  // B has read it in, so that the lock's one request below is B's save.
  const told = await a.evaluate(() => weegTest.broadcasts().told);
  await b.waitForFunction((n) => weegTest.broadcasts().heard === n, told);
  const first = await holder.ask();
  await holder.held(first);
  await script(b, gameToSave('Bas'));
  await holder.pendingIs(1);  // B's save
  const second = await holder.ask();
  await holder.pendingIs(2);
  await holder.release(first);
  await holder.held(second);  // after B's save, before A reads it in
  await script(a, GAME_END);
  assert.equal(await ended(a), 0);
  await holder.release(second);
  await script(b, GAME_END);
  assert.equal(await ended(b), 0);
  const list = await storedList(b);
  assert.deepEqual(list.slice(9, 11).map((e) => [e.name, e.score]), [['Ria', 5], ['Bas', 5]]);
  assert.equal(list[11].name, 'Leerling 10');
  assert.deepEqual(await storedList(a), list);
  await context.close();
});

test('a tab that keeps the score list\'s lock holds a save up for a while, then the game says the score is not in the list', async () => {
  const context = await browser.newContext();
  const tab = await open(context, '?clock=12:00:00.00');
  assert.equal(await tab.evaluate((l) => weegTest.loadScoreList(l), Array.from(SCHOOL_LIST)), true);
  const holder = await lockHolder(context);
  const hold = await holder.ask();
  await holder.held(hold);  // and never lets go
  await script(tab, gameToSave('Ria'));
  // After the program's own wait for the lock (10 s of real time).
  await waitForText(tab, 'De scorelijst kan niet worden bewaard.');
  const screen = await screenText(tab);
  assert.match(screen, /de lijst is bezet/);
  assert.match(screen, /De score van dit spel \(5 punten\) is niet in de lijst opgenomen\./);
  // The tab has given up its request: only the holder's lock is there.
  const locks = await holder.locks();
  assert.equal(locks.held.length, 1);
  assert.equal(locks.pending.length, 0);
  await holder.release(hold);
  assert.deepEqual(await storedList(tab), decodeList(SCHOOL_LIST), 'nothing written');
  await script(tab, parseKeys('{Enter}').concat(GAME_END));
  assert.equal(await ended(tab), 0);
  await context.close();
});

test('four tabs saving their games at the same moment, round after round, keep every score', async () => {
  const TABS = 4, ROUNDS = 6;
  // Eight better scores and four places for the rounds' games of 5 points.
  const list = scoreList(Array.from({ length: 12 }, (_, i) => [`Leerling ${i + 1}`, i < 8 ? 90 - 5 * i : 1, 1]));
  const context = await browser.newContext();
  const tabs = [];
  for (let t = 0; t < TABS; ++t) tabs.push(await context.newPage());
  let kept = 0;
  const lost = [];
  for (let round = 1; round <= ROUNDS; ++round) {
    await Promise.all(tabs.map(async (tab) => {
      await tab.goto(server.url + 'index.html?clock=12:00:00.00');
      await tab.waitForFunction(() => window.weegTest && weegTest.storageReady());
    }));
    assert.equal(await tabs[0].evaluate((l) => weegTest.loadScoreList(l), Array.from(list)), true);
    await Promise.all(tabs.map((tab) => tab.waitForFunction((l) => String(weegTest.viewScoreList()) === String(l), Array.from(list))));
    const names = tabs.map((_, t) => `Ronde ${round} tab ${t + 1}`);
    await Promise.all(tabs.map((tab, t) => script(tab, gameKeys(names[t]))));
    assert.deepEqual(await Promise.all(tabs.map(ended)), tabs.map(() => 0));
    const stored = (await storedList(tabs[0])).map((e) => e.name);
    for (const name of names) {
      if (stored.includes(name)) ++kept; else lost.push(name);
    }
  }
  assert.deepEqual(lost, [], `${kept} of ${TABS * ROUNDS} scores kept`);
  await context.close();
});

test('sound starts at the first key; a refused key beeps, through the worklet or a script processor, only when chosen; a second of silence suspends the audio, the next sound resumes it', async () => {
  // A browser without audio worklets, or one that refuses the worklet's
  // script, gets the script processor.
  const cases = [['j', true, 'worklet'], ['Enter', false, 'worklet'], ['j', true, 'none'], ['j', true, 'refused']];
  for (const [answer, beeps, kind] of cases) {
    const worklet = kind === 'worklet';
    const context = await browser.newContext();
    if (kind === 'none') await context.addInitScript(() => Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', { get: () => undefined }));
    if (kind === 'refused') await context.addInitScript(() => { AudioWorklet.prototype.addModule = () => Promise.reject(new DOMException('refused', 'AbortError')); });
    const page = await open(context);
    await toMenu(page, answer);
    await page.keyboard.press('x');
    await page.waitForFunction(() => weegTest.waitsForKey());  // past the beep's tone and its wait
    // The beep played to its end, or (without sound) the silence suspended the audio.
    if (beeps) await soundPlayed(page); else await page.waitForFunction(() => weegTest.audio().suspensions > 0);
    const audio = await page.evaluate(() => weegTest.audio());
    assert.equal(audio.created, true, 'audio made at the first key');
    assert.equal(audio.worklet, worklet, kind);
    const rate = await page.evaluate(() => new AudioContext().sampleRate);
    const loudMs = audio.loud / rate * 1000;
    if (beeps) {
      // The beep as rendered, and every sounding frame of it played, or come
      // to the player after its time when the machine was too busy (its
      // length played is the benchmark's to measure).
      assert.ok(loudMs > 2 && loudMs < 60, `beep of ${loudMs} ms`);
      assert.ok(Math.abs(audio.peak - 0.18) < 0.01, `peak ${audio.peak}`);
      assert.equal(audio.soundedFrames + audio.lateFrames, audio.loud, `every frame of the beep played or late (${kind}): ${JSON.stringify(audio)}`);
      // A second of silence suspends it; the next beep resumes it, and plays.
      await page.waitForFunction(() => weegTest.audio().suspensions > 0 && !weegTest.audio().running);
      await page.keyboard.press('x');
      await page.waitForFunction((n) => weegTest.audio().loud > n, audio.loud);
      await soundPlayed(page);
      const again = await page.evaluate(() => weegTest.audio());
      assert.equal(again.soundedFrames + again.lateFrames, again.loud, `the second beep too (${kind}): ${JSON.stringify(again)}`);
    } else {
      assert.equal(audio.loud, 0);
      assert.equal(audio.soundedFrames, 0);
      assert.equal(audio.running, false, 'suspended');
    }
    await context.close();
  }
});

test('while the tab is hidden the program and its clock stand still, then go on from there', async () => {
  const context = await browser.newContext();
  const page = await open(context);
  await waitForText(page, 'druk op [Enter]');  // the intro's banner twinkles every 60 ms
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { value: h, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  const state = () => page.evaluate(() => [weegTest.nowMs(), JSON.stringify(weegTest.screen().attrs), weegTest.wakes()]);
  await setHidden(true);
  const [hiddenAt, hiddenScreen, hiddenWakes] = await state();
  // Past the moment the program was to wake next: a timer due later runs
  // after its timer would have.
  await page.evaluate(async () => {
    const due = weegTest.waitDeadline();
    await new Promise((r) => setTimeout(r, Math.max(0, due - weegTest.nowMs()) + 1));
    await new Promise((r) => setTimeout(r, 0));
  });
  assert.deepEqual(await state(), [hiddenAt, hiddenScreen, hiddenWakes]);
  // Shown again, the clock goes on from where it stood: it has counted no
  // more than the time since.
  const [shownAt, since] = await page.evaluate(() => {
    const from = performance.now();
    Object.defineProperty(document, 'hidden', { value: false, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
    return [weegTest.nowMs(), performance.now() - from];
  });
  assert.ok(shownAt - hiddenAt <= since + 1e-6, `the clock went on from ${hiddenAt} at ${shownAt} ms`);
  await page.waitForFunction((s) => JSON.stringify(weegTest.screen().attrs) !== s, hiddenScreen);
  await context.close();
});

test('the live region reads what changed at each key wait, Alt+R the whole screen', async () => {
  const context = await browser.newContext();
  const page = await open(context);
  await waitForText(page, 'druk op [Enter]');
  await page.keyboard.press('Enter');
  await waitForText(page, 'Welkom in dit programma!');
  await page.waitForFunction(() => weegTest.live().includes('Welkom in dit programma!'));
  const welcome = await page.evaluate(() => weegTest.live());
  assert.match(welcome, /^Welkom in dit programma!\nJe kunt hiermee op een leuke manier\n/);
  assert.doesNotMatch(welcome, /[═║╔╗╚╝·░▒▓]|\.\.| {2}/);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => weegTest.live().includes('Kies een mogelijkheid.'));
  const menu = await page.evaluate(() => weegTest.live());
  assert.ok(menu.includes('1 = Instructies\n2 = Theorie'), menu);
  await page.keyboard.press('Alt+r');
  await page.waitForFunction(() => weegTest.live().includes('vrij te gebruiken op school en thuis'));
  await context.close();
});

test('a damaged score file loaded into the page is refused, the stored list stays and downloads as it is', async () => {
  const context = await browser.newContext();
  const page = await open(context);
  assert.equal(await page.evaluate((b) => weegTest.loadScoreList(b), Array.from(SCHOOL_LIST)), true);
  await page.setInputFiles('#upload', { name: 'WEEGFILE.DAT', mimeType: 'application/octet-stream', buffer: Buffer.from(SCHOOL_LIST.slice(0, 100)) });
  await page.waitForFunction(() => weegTest.status().includes('kan niet worden gelezen'));
  assert.equal(await page.evaluate(() => weegTest.status()),
    'De scorelijst kan niet worden gelezen.\nFout:    het bestand is te kort (100 van de 3120 bytes).\n' +
    'Het bestand is niet veranderd.');
  assert.deepEqual(await page.evaluate(() => weegTest.storedScoreList()), Array.from(SCHOOL_LIST));
  // What the teacher takes to another machine is the stored list.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  assert.equal(download.suggestedFilename(), 'WEEGFILE.DAT');
  const chunks = [];
  for await (const chunk of await download.createReadStream()) chunks.push(chunk);
  assert.deepEqual(Array.from(Buffer.concat(chunks)), Array.from(SCHOOL_LIST));
  await context.close();
});

test('weegcln in its page resets the list, and reports a list it cannot write as a run-time error', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(server.url + 'weegcln.html');
  await page.waitForFunction(() => window.weegTest && weegTest.storageReady());
  await page.evaluate((b) => weegTest.loadScoreList(b), Array.from(SCHOOL_LIST));
  await waitForText(page, '(J/N)');
  await page.keyboard.press('j');
  await waitForText(page, 'is nu schoongemaakt');
  await page.keyboard.press('Enter');
  assert.equal(await ended(page), 0);
  const list = decodeList(await page.evaluate(() => weegTest.storedScoreList()));
  assert.equal(list[0].name.trim(), 'Einstein');
  assert.equal(list[0].score, 80);

  // A folder where the list should be: the rename over it is refused.
  await page.reload();
  await page.waitForFunction(() => window.weegTest && weegTest.storageReady());
  await page.evaluate(() => { FS.unlink('/weeg/WEEGFILE.DAT'); FS.mkdir('/weeg/WEEGFILE.DAT'); });
  await waitForText(page, '(J/N)');
  await page.keyboard.press('j');
  assert.equal(await ended(page), 5);
  assert.match(await page.evaluate(() => weegTest.status()), /^Runtime error 5: WEEGFILE\.DAT kan niet worden geschreven/);
  await context.close();
});

test('after one visit the page works offline, with its version shown', async () => {
  const context = await browser.newContext();
  const page = await open(context);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();  // now under the worker, which has cached the files
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  await context.setOffline(true);
  await page.reload();
  await page.waitForFunction(() => window.weegTest && weegTest.screen() !== null);
  await waitForText(page, 'druk op [Enter]');
  assert.match(await page.textContent('#version'), /^WEEG \d+\.\d+/);
  await context.close();
});

touchWalkTests({
  test, browser: () => browser, served, open, waitForText, screenText, ended, gameKeys, decodeList, schoolList: SCHOOL_LIST,
});
pageGuideTests({ test, browser: () => browser, served, open, waitForText, toMenu });

// The built folder copied elsewhere on disk, as onto a stick, without the
// files the filter leaves out.
function copyOfFolder(name, filter = () => true) {
  const parent = mkdtempSync(join(tmpdir(), 'weeg-usb-'));
  const folder = join(parent, name);
  cpSync(root, folder, { recursive: true, filter });
  return { folder, url: pathToFileURL(folder).href + '/', remove: () => rmSync(parent, { recursive: true, force: true }) };
}

test('a copy of the folder opened from disk: the main menu, keys, sound through the worklet, the list by file, and weegcln', async (t) => {
  const stick = copyOfFolder('USB STICK é/WEEG');  // a space and an accent in the path
  t.after(stick.remove);
  const context = await browser.newContext();
  const errors = [];
  context.on('weberror', (e) => errors.push(e.error().message));
  const page = await open(context, '', stick.url);
  assert.match(page.url(), /^file:.*USB%20STICK/);
  await toMenu(page, 'j');
  await page.keyboard.press('x');  // refused: a beep
  await page.waitForFunction(() => weegTest.waitsForKey());
  await soundPlayed(page);
  const audio = await page.evaluate(() => weegTest.audio());
  assert.ok(audio.loud > 0, 'a beep');
  assert.equal(audio.soundedFrames + audio.lateFrames, audio.loud, 'every frame of the beep played or late');
  assert.equal(audio.worklet, true);
  await page.keyboard.press('1');
  await waitForText(page, 'Terugkeer naar het hoofdmenu');
  // A teacher's list in and out by file works here too.
  await page.setInputFiles('#upload', { name: 'WEEGFILE.DAT', mimeType: 'application/octet-stream', buffer: Buffer.from(SCHOOL_LIST) });
  await page.waitForFunction(() => weegTest.status() === 'De scorelijst is geladen.');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  const chunks = [];
  for await (const chunk of await download.createReadStream()) chunks.push(chunk);
  assert.deepEqual(Array.from(Buffer.concat(chunks)), Array.from(SCHOOL_LIST));

  await page.click('text=Scorelijst wissen');
  await page.waitForFunction(() => window.weegTest && weegTest.screen() !== null);
  await waitForText(page, '(J/N)');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a folder on disk without its program copy says so instead of a blank screen', async (t) => {
  const stick = copyOfFolder('WEEG', (f) => !f.endsWith('weeg-usb.js'));
  t.after(stick.remove);
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(stick.url + 'index.html');
  await page.waitForFunction(() => weegTest.status() !== '');
  assert.match(await page.evaluate(() => weegTest.status()), /weeg-usb\.js ontbreekt/);
  await context.close();
});
