// The teacher's report in a real browser: every picture of a wrong step is
// shown at 1x or 2x of the screen's own pixels, never squeezed, at the
// common screen sizes and pixel ratios.
//   node web/tests/report_pictures.mjs path/to/weeg
// Exits 77 (skipped) when there is no Chromium or playwright-core.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { chromiumPath, requireChromium } from './browser.mjs';

const weeg = process.argv[2];
const chromium = await requireChromium();

// Exercise 1: three wrong answers (whichever equation it poses).
const keys = '{Enter}{wait 250}{Enter}31{Enter}{wait 4000}0{Enter}{Enter}{wait 2660}0{Enter}{Enter}' +
  '{wait 3300}0{Enter}{Enter}{wait 160}{Esc}{Esc}9';
let dir, browser, page;
before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'weeg-report-pictures-'));
  for (const pupil of ['Anouk', 'Bram']) {
    execFileSync(weeg, ['--headless', '--clock', '12:00:00.00', '--keys', keys, '--record',
      join(dir, `${pupil}.weeglog`), '--pupil', pupil], { cwd: dir });
  }
  execFileSync(weeg, ['--report', dir, '--html', join(dir, 'klas.html')], { cwd: dir, stdio: 'ignore' });
  page = pathToFileURL(join(dir, 'klas.html')).href;
  browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
});
after(async () => {
  await browser?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const screens = [
  { width: 1366, height: 768, ratio: 1, scale: 1 },     // a Chromebook
  { width: 1366, height: 768, ratio: 1.25, scale: 2 },  // a laptop at 125 %
  { width: 1280, height: 800, ratio: 2, scale: 2 },     // a high-density screen
  { width: 1920, height: 1080, ratio: 1, scale: 2 },    // a projector
  { width: 600, height: 900, ratio: 1, scale: 1 },      // a narrow window: scrolls, never squeezed
];
for (const s of screens) {
  test(`pictures at ${s.scale}x on ${s.width}x${s.height} at ratio ${s.ratio}`, async () => {
    const context = await browser.newContext({ viewport: { width: s.width, height: s.height },
      deviceScaleFactor: s.ratio });
    const tab = await context.newPage();
    await tab.goto(page);
    // The class's mistakes hide their examples until opened.
    await tab.$$eval('details', (all) => all.forEach((d) => { d.open = true; }));
    await tab.waitForFunction(() => [...document.querySelectorAll('img.scherm')].every((i) => i.complete));
    const shown = await tab.$$eval('img.scherm', (all) => all.map((i) => {
      const r = i.getBoundingClientRect();
      return { natural: [i.naturalWidth, i.naturalHeight], device: [r.width * devicePixelRatio,
        r.height * devicePixelRatio] };
    }));
    assert.ok(shown.length >= 4, `${shown.length} pictures`);  // each pupil's wrong steps, the class's examples
    for (const p of shown) {
      assert.deepEqual(p.natural, [720, 400]);
      assert.deepEqual(p.device.map(Math.round), [720 * s.scale, 400 * s.scale]);
    }
    await context.close();
  });
}
