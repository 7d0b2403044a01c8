// Measures the browser build in Debian's headless Chromium:
//   node bench/web_measure.mjs [build/web]      (after make web and npm ci in web/)
// - transfer size: html + js + wasm gzip'd (and everything the page loads)
// - navigation to the intro screen painted (median of several loads)
// - the page's main-thread CPU and the program's wake-ups while it waits at
//   the main menu, over 10 s, judged by the idle limits (bench/idle_limits.h)
// - key event to the canvas frame that shows its effect (median)
import { readFileSync, existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(process.argv[2] || join(here, '../build/web'));
const { chromium } = await import(join(here, '../web/node_modules/playwright-core/index.mjs'));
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
const rest = ['weeg-page.js', 'weeg.css', 'audio-worklet.js', 'manifest.webmanifest', 'icon.svg'];
const coreBytes = core.reduce((n, f) => n + gz(f), 0);
const allBytes = coreBytes + rest.reduce((n, f) => n + gz(f), 0);
console.log(`transfer (gzip -9): ${core.map((f) => `${f} ${kb(gz(f))}`).join(', ')}`);
console.log(`transfer html+js+wasm: ${kb(coreBytes)} (limit 300 KB); with the page's script, style, worklet, manifest, icon: ${kb(allBytes)}`);
if (existsSync(join(root, 'weeg-usb.js'))) {
  console.log(`from disk (file://) instead of weeg.wasm and the worklet: weeg-usb.js ${kb(readFileSync(join(root, 'weeg-usb.js')).length)}`);
}

const server = await serve(root);
const browser = await chromium.launch({ executablePath: process.env.WEEG_CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  // --- Navigation to the intro painted: fresh context each time (no cache,
  // no service worker), the time from navigation start to the frame that
  // first shows the intro's "druk op [Enter]".
  // The program's first screen ("Please wait a moment...") stays up while
  // it calibrates its delay loop: 250 ms of its own time before the intro.
  const loads = async (url) => {
    const first = [], intro = [];
    for (let i = 0; i < 7; ++i) {
      const context = await browser.newContext({ serviceWorkers: 'block' });
      const page = await context.newPage();
      await page.addInitScript(() => { window.weegWatchTexts = ['Please wait a moment', 'druk op [Enter]']; });
      await page.goto(url);
      await page.waitForFunction(() => window.weegTest && weegTest.watchHits()['druk op [Enter]'], null, { timeout: 10000 });
      const hits = await page.evaluate(() => weegTest.watchHits());
      first.push(hits['Please wait a moment']);
      intro.push(hits['druk op [Enter]']);
      await context.close();
    }
    return [first, intro];
  };
  const all = (xs) => xs.map((x) => x.toFixed(0)).join(' ');
  const [first, intro] = await loads(server.url);
  console.log(`navigation to first screen painted: median ${median(first).toFixed(0)} ms; all: ${all(first)}`);
  console.log(`navigation to intro painted: median ${median(intro).toFixed(0)} ms (limit 300 ms); all: ${all(intro)}`);
  if (existsSync(join(root, 'weeg-usb.js'))) {
    const [diskFirst, diskIntro] = await loads(pathToFileURL(join(root, 'index.html')).href);
    console.log(`from disk (file://): first screen median ${median(diskFirst).toFixed(0)} ms, intro median ${median(diskIntro).toFixed(0)} ms; all: ${all(diskIntro)}`);
  }

  // --- At the main menu.
  const context = await browser.newContext({ serviceWorkers: 'block' });
  const page = await context.newPage();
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
  await context.close();
} finally {
  await browser.close();
  await server.close();
}
console.log(idleVerdict);
