// Every screen by touch alone: the touch keys shown at each wait are exactly
// the keys that screen takes, and tapping them reaches every screen and
// brings the pupil out again. Registered by run.mjs, which lends its helpers.
import assert from 'node:assert/strict';

export function touchWalkTests({ test, browser, served, open, waitForText, screenText, ended, gameKeys, decodeList, schoolList }) {
  const TABLET = { hasTouch: true, isMobile: true, viewport: { width: 1024, height: 768 } };
  const labels = (page) => page.evaluate(() => weegTest.touchKeys().map(([label]) => label).join(' '));

  // Waits until the touch keys are exactly these (labels in their order).
  async function keysAre(page, expected) {
    try {
      await page.waitForFunction((e) => weegTest.touchKeys().map(([l]) => l).join(' ') === e, expected);
    } catch (e) {
      throw new Error(`touch keys "${await labels(page)}", not "${expected}"; the screen shows:\n${await screenText(page)}`);
    }
  }
  async function tap(page, label) {
    try {
      await page.waitForFunction((l) => weegTest.touchKeys().some(([k]) => k === l), label);
    } catch (e) {
      throw new Error(`no touch key "${label}" among "${await labels(page)}"; the screen shows:\n${await screenText(page)}`);
    }
    await page.tap(`#touch-keys button:text-is("${label}")`);
  }
  // Taps, then waits for the screen to show what the tap leads to.
  async function tapTo(page, label, text) {
    await tap(page, label);
    await waitForText(page, text);
  }
  const pageNumber = async (page) => (/blz\.(\d)/.exec(await screenText(page)) || [])[1];


  test('by touch alone: intro, menus, instructions, theory pages, the quiz and every exercise, out with 9', async () => {
    const context = await browser().newContext(TABLET);
    const page = await open(context);
    await waitForText(page, 'druk op [Enter]', 30000);  // the start, on a loaded machine
    await keysAre(page, 'Enter');
    await tapTo(page, 'Enter', 'Welkom in dit programma!');
    // Esc would only ring the bell here: not offered.
    await keysAre(page, 'J Enter');
    await tapTo(page, 'Enter', 'Kies een mogelijkheid.');
    await keysAre(page, '1 2 3 4 9');

    // Instructions: their pages forward and back, the information page.
    await tapTo(page, '1', 'Werking programma');
    await keysAre(page, 'Esc 1 2');
    await tapTo(page, '1', 'blz.');
    await keysAre(page, 'Esc PgDn \u2193');
    for (let n = Number(await pageNumber(page)); ; ++n) {
      await tapTo(page, 'PgDn', `blz.${n + 1}`);
      // A middle page goes both ways, the last only back.
      await page.waitForFunction(() => /^Esc PgUp (PgDn )?\u2191/.test(weegTest.touchKeys().map(([l]) => l).join(' ')));
      if (!(await labels(page)).includes('PgDn')) break;
      await keysAre(page, 'Esc PgUp PgDn \u2191 \u2193');
    }
    await keysAre(page, 'Esc PgUp \u2191');
    await tapTo(page, 'Esc', 'Werking programma');
    await tapTo(page, '2', '[Esc] terug');
    await tapTo(page, 'Esc', 'Werking programma');
    await tapTo(page, 'Esc', 'Kies een mogelijkheid.');

    // Theory: nine pages, then the quiz's nine questions and its end.
    await tapTo(page, '2', 'Theorie bestuderen');
    await keysAre(page, 'Esc 1 2');
    await tapTo(page, '1', 'blz.1');
    for (let n = 1; n < 9; ++n) await tapTo(page, n % 2 ? 'PgDn' : '\u2193', `blz.${n + 1}`);
    await keysAre(page, 'Esc PgUp \u2191');
    await tapTo(page, 'Esc', 'Theorie bestuderen');
    await tapTo(page, '2', '[Enter] volgende vraag');
    for (let q = 0; q < 9; ++q) {
      await keysAre(page, 'Esc 1 2');
      await tap(page, '1');
      await keysAre(page, 'Esc Enter');
      await tap(page, 'Enter');
    }
    await waitForText(page, 'Druk op een toets');
    await keysAre(page, 'Enter');
    await tapTo(page, 'Enter', 'Theorie bestuderen');
    await tapTo(page, 'Esc', 'Kies een mogelijkheid.');

    // Exercise 1 answered right by the digit pad, then left with Esc; the
    // others entered and left at their first field; the overview.
    await tapTo(page, '3', '5   =  Overzicht');
    await keysAre(page, 'Esc 1 2 3 4 5');
    await tapTo(page, '1', 'In oefening 1');
    await tapTo(page, 'Enter', 'Tik een getal in');
    // Each key offered does something: an empty field takes no Backspace or
    // Enter, a digit no minus after it.
    await keysAre(page, 'Esc F1 7 8 9 4 5 6 1 2 3 \u2212 0');
    const [, a] = /(-?\d+)x +=  +(-?\d+)/.exec(await screenText(page));
    for (const ch of a) await tap(page, ch === '-' ? '\u2212' : ch);
    await keysAre(page, 'Esc F1 7 8 9 4 5 6 1 2 3 0 \u232B Enter');
    await tapTo(page, 'Enter', 'Goed!');
    await tap(page, 'Enter');
    await tapTo(page, 'Esc', '5   =  Overzicht');
    for (const exercise of ['2', '3', '4']) {
      await tapTo(page, exercise, `In oefening ${exercise}`);
      await keysAre(page, 'Esc Enter');
      await tap(page, 'Enter');
      await page.waitForFunction(() => weegTest.touchKeys().length > 2);
      assert.match(await labels(page), /^Esc/, `exercise ${exercise} can be left`);
      await tapTo(page, 'Esc', '5   =  Overzicht');
    }
    await tap(page, '5');
    await keysAre(page, 'Esc Enter');
    await tapTo(page, 'Enter', '5   =  Overzicht');
    await tapTo(page, 'Esc', 'Kies een mogelijkheid.');

    await tap(page, '9');
    assert.equal(await ended(page), 0);
    await page.tap('#restart');
    // A reload: the page's hook is there again only once its script has run.
    await page.waitForFunction(() => window.weegTest && weegTest.screen() &&
      weegTest.screen().text.join('').includes('druk op [Enter]'), null, { timeout: 30000 });
    await context.close();
  });

  test('by touch alone: Zakreken from its splash through info, a level, a fall and Esc to its end, and weegcln', async () => {
    const context = await browser().newContext(TABLET);
    const page = await open(context);
    await waitForText(page, 'druk op [Enter]', 30000);  // the start, on a loaded machine
    await tapTo(page, 'Enter', 'Welkom in dit programma!');
    await tapTo(page, 'Enter', 'Kies een mogelijkheid.');
    await tapTo(page, '4', 'Enter = Verder');
    await keysAre(page, 'Enter');
    await tap(page, 'Enter');
    await waitForText(page, 'Einde');
    await keysAre(page, 'F1 F2 X Enter');
    await tapTo(page, 'F1', 'ZAKREKEN   Info');
    await keysAre(page, 'Esc PgDn \u2193');
    await tapTo(page, 'PgDn', 'teken veranderen');
    await keysAre(page, 'Esc PgUp \u2191');
    await tap(page, 'Esc');
    await keysAre(page, 'F1 F2 X Enter');
    await tapTo(page, 'Enter', 'Kies het niveau');
    await keysAre(page, 'Esc 7 8 9 4 5 6 1 2 3 0');
    await tap(page, '1');
    await keysAre(page, 'Esc 7 8 9 4 5 6 1 2 3 0 \u232B Enter');
    await tap(page, 'Enter');
    await keysAre(page, 'Esc PgDn End \u2190 \u2191 \u2193 \u2192');
    await tap(page, '\u2190');
    await tap(page, 'Esc');
    await waitForText(page, 'Van');
    await keysAre(page, 'Enter');
    await tap(page, 'Enter');
    await keysAre(page, 'F1 F2 X Enter');
    await tapTo(page, 'X', 'Kies een mogelijkheid.');
    await tap(page, '9');
    assert.equal(await ended(page), 0);

    await page.goto(served() + 'weegcln.html');
    await waitForText(page, '(J/N)');
    await keysAre(page, 'Esc J N');
    await tapTo(page, 'J', 'Druk op een toets');
    await keysAre(page, 'Enter');
    await tap(page, 'Enter');
    assert.equal(await ended(page), 0);
    await context.close();
  });

  test('a name for the score list typed on the touch letter keyboard, a capital first', async () => {
    const context = await browser().newContext(TABLET);
    const page = await open(context, '?clock=12:00:00.00&touch');
    assert.equal(await page.evaluate((b) => weegTest.loadScoreList(b), Array.from(schoolList)), true);
    // The scripted game up to the name; then fingers only.
    const keys = gameKeys('');
    const untilName = keys.slice(0, keys.length - 3);  // without Enter, x and 9
    await page.evaluate((k) => weegTest.script(k), untilName);
    await page.waitForFunction(() => weegTest.offeredKeys() && weegTest.offeredKeys().typing === 2, null);
    const shown = await labels(page);
    assert.match(shown, /^Esc 1 2 3 4 5 6 7 8 9 0 Q W E R T Y U I O P A S D F G H J K L \u21E7 Z X C V B N M/, shown);
    // A name's first key is a character: no blank, Backspace or Enter yet.
    assert.match(shown, /Z X C V B N M \u2212 \. '$/, shown);
    await tap(page, 'R');
    await page.waitForFunction(() => / spatie \u232B Enter$/.test(weegTest.touchKeys().map(([l]) => l).join(' ')));
    await tap(page, 'i');
    await tap(page, 'a');
    await tap(page, 'Enter');
    await keysAre(page, 'F1 F2 X Enter');
    await tap(page, 'X');
    await tap(page, '9');
    assert.equal(await ended(page), 0);
    const list = decodeList(await page.evaluate(() => weegTest.storedScoreList()));
    assert.ok(list.some((e) => e.name === 'Ria' && e.score === 5), JSON.stringify(list));
    await context.close();
  });
}
