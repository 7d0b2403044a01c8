// Measures the browser build in Debian's headless Chromium:
//   node bench/web_measure.mjs [build/web] [--against OTHER]   (after make web and npm ci in web/)
// With --against, the start is also measured against another build of the
// page (an older one, say), their loads taking turns so that the machine's
// other work falls on both alike.
// - transfer size: html + js + wasm gzip'd (and everything the page loads)
// - navigation to the first screen and to the intro painted (median of
//   several loads), with where the time before the first screen goes
// - how much of a Chromebook, a tablet and a phone the screen fills
// - the page's main-thread CPU and the program's wake-ups while it waits at
//   the main menu, over 10 s, judged by the idle limits (bench/idle_limits.h)
// - the whole browser's CPU (audio threads included) at the main menu with
//   sound off and with sound on after a beep, against a blank page
// - key event to the canvas frame that shows its effect (median)
// - the same CPU, and the timers the page sets (each a wake-up of the
//   program), while Zakreken's terms fall at level 15, over 5 s
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const againstAt = args.indexOf('--against');
const against = againstAt >= 0 ? resolve(args[againstAt + 1]) : null;
const root = resolve(args.find((a, i) => !a.startsWith('--') && (againstAt < 0 || i !== againstAt + 1)) || join(here, '../build/web'));
const { chromium } = await import(join(here, '../web/node_modules/playwright-core/index.mjs'));
const { chromiumPath } = await import('../web/tests/browser.mjs');
const { serve } = await import(join(here, '../web/tests/serve.mjs'));
if (!existsSync(join(root, 'weeg.wasm'))) throw new Error(`no page built in ${root} (make web)`);

// The idle limits every outlet shares, from the one place that holds them.
const limitsText = readFileSync(join(here, 'idle_limits.h'), 'utf8');
const idleLimit = (name) => Number(new RegExp(`${name} = ([0-9.]+);`).exec(limitsText)[1]);
const maxWakeUps = idleLimit('MaxWakeUps'), maxCorePercent = idleLimit('MaxCorePercent');
let idleVerdict = 'page at the main menu: not measured';

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;

// --- Transfer size.
const gz = (name) => gzipSync(readFileSync(join(root, name)), { level: 9 }).length;
const core = ['index.html', 'weeg.js', 'weeg.wasm'];
const rest = ['weeg-start.js', ...readdirSync(join(root, 'js')).map((f) => `js/${f}`), 'weeg.css', 'audio-worklet.js',
  'manifest.webmanifest', 'icon.svg'];
const coreBytes = core.reduce((n, f) => n + gz(f), 0);
const allBytes = coreBytes + rest.filter((f) => existsSync(join(root, f))).reduce((n, f) => n + gz(f), 0);
console.log(`transfer (gzip -9): ${core.map((f) => `${f} ${kb(gz(f))}`).join(', ')}`);
console.log(`transfer html+js+wasm: ${kb(coreBytes)} (limit 300 KB); with the page's script, style, worklet, manifest, icon: ${kb(allBytes)}`);
if (existsSync(join(root, 'weeg-usb.js'))) {
  console.log(`from disk (file://) instead of weeg.wasm and the worklet: weeg-usb.js ${kb(readFileSync(join(root, 'weeg-usb.js')).length)}`);
}

const server = await serve(root);
const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
try {
  // --- Navigation to the intro painted: fresh context each time (no cache,
  // no service worker), the time from navigation start to the frame that
  // first shows the intro's "druk op [Enter]".
  // The program's first screen ("Please wait a moment...") stays up while
  // it calibrates its delay loop: 250 ms of its own time before the intro.
  const loads = async (url, times = 7) => {
    const first = [], intro = [];
    for (let i = 0; i < times; ++i) {
      const context = await browser.newContext({ serviceWorkers: 'block' });
      const page = await context.newPage();
      await page.addInitScript(() => { window.weegWatchTexts = ['Please wait a moment', 'druk op [Enter]']; });
      await page.goto(url);
      await page.waitForFunction(() => window.weegTest && weegTest.watchHits()['druk op [Enter]'], null, { timeout: 10000 });
      const hits = await page.evaluate(() => weegTest.watchHits());
      first.push(hits['Please wait a moment']);
      intro.push(hits['druk op [Enter]']);
      const at = await page.evaluate(() => {
        const end = (name) => (performance.getEntriesByType('resource').find((e) => e.name.endsWith(name)) || {}).responseEnd;
        const mark = (name) => (performance.getEntriesByName(name)[0] || {}).startTime;
        return { html: performance.getEntriesByType('navigation')[0].responseEnd, js: end('/weeg.js'), wasm: end('/weeg.wasm'), runtime: mark('weeg-runtime-ready') };
      });
      for (const k of Object.keys(at)) (steps[k] ||= []).push(at[k]);
      await context.close();
    }
    return [first, intro];
  };
  const steps = {};
  if (against) {
    const other = await serve(against);
    const mine = [[], []], theirs = [[], []];
    for (let i = 0; i < 7; ++i) {
      for (const [url, into] of [[server.url, mine], [other.url, theirs]]) {
        const [f, n] = await loads(url, 1);
        into[0].push(f[0]);
        into[1].push(n[0]);
      }
    }
    await other.close();
    console.log(`start, loads taking turns with ${against}: first screen median ${median(theirs[0]).toFixed(0)} ms there, ` +
      `${median(mine[0]).toFixed(0)} ms here; intro ${median(theirs[1]).toFixed(0)} ms there, ${median(mine[1]).toFixed(0)} ms here`);
    for (const k of Object.keys(steps)) steps[k] = [];
  }
  const all = (xs) => xs.map((x) => x.toFixed(0)).join(' ');
  const [first, intro] = await loads(server.url);
  console.log(`navigation to first screen painted: median ${median(first).toFixed(0)} ms; all: ${all(first)}`);
  console.log(`navigation to intro painted: median ${median(intro).toFixed(0)} ms (limit 300 ms); all: ${all(intro)}`);
  const stepMedian = (k) => (steps[k] && steps[k].every((x) => x !== undefined) ? `${median(steps[k]).toFixed(0)} ms` : 'n/a');
  console.log(`  before the first screen: html ${stepMedian('html')}, weeg.js ${stepMedian('js')}, weeg.wasm ${stepMedian('wasm')}, program running ${stepMedian('runtime')} (medians, from navigation)`);
  if (existsSync(join(root, 'weeg-usb.js'))) {
    const [diskFirst, diskIntro] = await loads(pathToFileURL(join(root, 'index.html')).href);
    console.log(`from disk (file://): first screen median ${median(diskFirst).toFixed(0)} ms, intro median ${median(diskIntro).toFixed(0)} ms; all: ${all(diskIntro)}`);
  }

  // --- How much of the window the screen takes: css pixels, and the share
  // of the width and the height of the page's stage.
  for (const [name, options] of [
    ['Chromebook 1366x768', { viewport: { width: 1366, height: 768 } }],
    ['tablet 1024x768 (touch)', { viewport: { width: 1024, height: 768 }, hasTouch: true, isMobile: true }],
    ['phone 390x844 upright (touch)', { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 3 }],
  ]) {
    const context = await browser.newContext({ serviceWorkers: 'block', ...options });
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.weegTest && weegTest.screen() && weegTest.screen().text.join('').includes('druk op [Enter]'), null, { timeout: 10000 });
    await page.waitForTimeout(300);
    const [w, h, vw] = await page.evaluate(() => {
      const c = document.getElementById('screen');
      return [c.clientWidth, c.clientHeight, window.innerWidth];
    });
    console.log(`screen on a ${name}: ${w}x${h} css px, ${(w / vw * 100).toFixed(0)}% of the width`);
    await context.close();
  }

  // --- The whole browser's CPU (every process it started, audio included),
  // from /proc, over the same span: a blank page, then the main menu.
  const hz = 100;  // the kernel's clock ticks in /proc/<pid>/stat
  const browserTicks = () => {
    const parent = new Map(), ticks = new Map();
    for (const name of readdirSync('/proc')) {
      if (!/^\d+$/.test(name)) continue;
      try {
        const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
        const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        parent.set(Number(name), Number(f[1]));
        ticks.set(Number(name), Number(f[11]) + Number(f[12]));
      } catch { /* gone meanwhile */ }
    }
    let sum = 0;
    for (const [pid, t] of ticks) {
      for (let p = parent.get(pid); p; p = parent.get(p)) {
        if (p === process.pid) {
          sum += t;
          break;
        }
      }
    }
    return sum;
  };
  const cpuOver = async (ms) => {
    const t0 = Date.now(), c0 = browserTicks();
    await new Promise((r) => setTimeout(r, ms));
    return (browserTicks() - c0) / hz / ((Date.now() - t0) / 1000) * 100;
  };
  const toMenu = async (page, answer) => {
    const shows = (t) => page.waitForFunction((t) => weegTest.screen() && weegTest.screen().text.join('\n').includes(t), t, { timeout: 5000 });
    await shows('druk op [Enter]');
    await page.keyboard.press('Enter');
    await shows('Welkom in dit programma!');
    await page.keyboard.press(answer);
    await shows('Kies een mogelijkheid.');
  };
  {
    // Three rounds, one after the other, and the median of each: the
    // machine's other work comes and goes.
    const cases = [['blank page', null], ['main menu, sound off', 'Enter'], ['main menu, sound on, 3 s after a beep', 'j']];
    const rounds = cases.map(() => []);
    for (let round = 0; round < 3; ++round) {
      for (const [i, [, answer]] of cases.entries()) {
        const context = await browser.newContext({ serviceWorkers: 'block' });
        const page = await context.newPage();
        if (answer) {
          await page.goto(server.url);
          await toMenu(page, answer);
          if (answer === 'j') await page.keyboard.press('x');  // refused: a beep
          await page.waitForTimeout(3000);
        } else {
          await page.goto('about:blank');
          await page.waitForTimeout(1000);
        }
        rounds[i].push(await cpuOver(8000));
        await context.close();
      }
    }
    const figures = cases.map(([what], i) => [what, median(rounds[i])]);
    const blank = figures[0][1];
    console.log(`whole browser, median of 3 x 8 s each: ${figures.map(([w, c]) => `${w} ${c.toFixed(2)}%`).join(', ')} of a core; ` +
      `above the blank page: ${figures.slice(1).map(([w, c]) => `${w} ${(c - blank).toFixed(2)}%`).join(', ')} (limit 0.5%)`);
  }

  // --- At the main menu.
  const context = await browser.newContext({ serviceWorkers: 'block' });
  const page = await context.newPage();
  // Every timer the page sets, to count the program's wake-ups.
  await page.addInitScript(() => {
    const setTimer = window.setTimeout;
    window.weegTimers = 0;
    window.setTimeout = function (...args) { ++window.weegTimers; return setTimer.apply(this, args); };
  });
  await page.goto(server.url);
  const shows = (t) => page.waitForFunction((t) => weegTest.screen() && weegTest.screen().text.join('\n').includes(t), t, { timeout: 5000 })
    .catch(async (e) => { console.log(await page.evaluate(() => weegTest.screen().text.join('\n'))); throw e; });
  await shows('druk op [Enter]');
  await page.keyboard.press('Enter');
  await shows('Welkom in dit programma!');
  await page.keyboard.press('Enter');
  await shows('Kies een mogelijkheid.');
  await page.waitForTimeout(500);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration').value;
  };
  const paintsBefore = await page.evaluate(() => weegTest.paints());
  const wakesBefore = await page.evaluate(() => weegTest.wakes());
  const t0 = Date.now(), b0 = await busy();
  await new Promise((r) => setTimeout(r, 10000));
  const b1 = await busy(), t1 = Date.now();
  const paintsAfter = await page.evaluate(() => weegTest.paints());
  const wakeUps = await page.evaluate(() => weegTest.wakes()) - wakesBefore;
  const corePercent = (b1 - b0) / ((t1 - t0) / 1000) * 100;
  console.log(`main menu, 10 s: main thread busy ${corePercent.toFixed(3)}% of a core, the program woken ${wakeUps} times, ${paintsAfter - paintsBefore} frames painted`);
  const within = wakeUps <= maxWakeUps && corePercent <= maxCorePercent;
  idleVerdict = `page at the main menu: ${wakeUps} wake-ups, ${corePercent.toFixed(3)}% of a core: ` +
    `${within ? 'within' : 'NOT within'} the idle limits (${maxWakeUps} wake-ups, ${maxCorePercent}% of a core)`;
  if (!within) process.exitCode = 1;

  // --- Key to frame: 1 opens the instructions, Esc goes back, 15 times.
  for (let i = 0; i < 15; ++i) {
    await page.keyboard.press('1');
    await shows('Terugkeer naar het hoofdmenu');
    await page.waitForTimeout(100);
    await page.keyboard.press('Escape');
    await shows('Kies een mogelijkheid.');
    await page.waitForTimeout(100);
  }
  const latencies = await page.evaluate(() => weegTest.keyLatencies());
  const frameMs = await page.evaluate(() => new Promise((done) => {
    const t = [];
    const step = (now) => { t.push(now); if (t.length < 31) requestAnimationFrame(step); else done((t[30] - t[0]) / 30); };
    requestAnimationFrame(step);
  }));
  console.log(`key event to canvas frame: median ${median(latencies).toFixed(1)} ms, max ${Math.max(...latencies).toFixed(1)} ms over ${latencies.length} keys; one animation frame here is ${frameMs.toFixed(1)} ms`);

  // --- Terms falling at level 15, no key pressed.
  await page.keyboard.press('4');
  await page.waitForTimeout(800);
  await page.keyboard.press('Enter');
  await page.waitForTimeout(800);
  await page.keyboard.press('Enter');
  await shows('Kies het niveau');
  await page.keyboard.type('15');
  await page.keyboard.press('Enter');
  await shows('Niv.: 15');
  await page.waitForTimeout(300);
  const process0 = await cdp.send('Performance.getMetrics').then((r) => r.metrics.find((m) => m.name === 'ProcessTime').value);
  const timers0 = await page.evaluate(() => window.weegTimers);
  const f0 = Date.now(), fb0 = await busy();
  await new Promise((r) => setTimeout(r, 5000));
  const fb1 = await busy(), f1 = Date.now();
  const timers1 = await page.evaluate(() => window.weegTimers);
  const process1 = await cdp.send('Performance.getMetrics').then((r) => r.metrics.find((m) => m.name === 'ProcessTime').value);
  const falling = await page.evaluate(() => weegTest.screen().text.join('\n').includes('Niv.: 15'));
  const seconds = (f1 - f0) / 1000;
  console.log(`terms falling at level 15, 5 s: main thread busy ${((fb1 - fb0) / seconds * 100).toFixed(2)}% of a core, ` +
    `renderer process ${((process1 - process0) / seconds * 100).toFixed(2)}%, ${((timers1 - timers0) / seconds).toFixed(0)} timers a second` +
    (falling ? '' : ' (the game had ended)'));
  await context.close();
} finally {
  await browser.close();
  await server.close();
}
console.log(idleVerdict);
