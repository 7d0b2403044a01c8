// What the page tells a newcomer: its Dutch title, the help behind "?", the
// hint at the first key wait, and the question before leaving an exercise
// or a game. Registered by run.mjs, which lends its helpers.
import assert from 'node:assert/strict';

export function pageGuideTests({ test, browser, served, open, waitForText, toMenu }) {
  test('the page explains itself in Dutch: title, help behind ?, a hint at the first key wait', async () => {
    for (const touch of [false, true]) {
      const context = await browser().newContext(touch ? { hasTouch: true, isMobile: true, viewport: { width: 1024, height: 768 } } : {});
      const page = await open(context);
      await waitForText(page, 'druk op [Enter]');
      assert.equal(await page.title(), 'WEEG: vergelijkingen oplossen');
      await page.waitForFunction(() => weegTest.hint() !== '');
      assert.match(await page.evaluate(() => weegTest.hint()), touch ? /^Tik op de toetsen onder het scherm/ : /; voor F1 en < voor F2/);
      if (!touch) {
        // The help: keys, F1 and F2 without F-keys, where the list is kept and how to save it.
        await page.click('#help-button');
        assert.equal(await page.isVisible('#help'), true);
        const help = await page.textContent('#help');
        for (const text of ['Esc', ';', '<', 'in deze browser bewaard', 'Scorelijst opslaan', 'WEEGFILE.DAT']) {
          assert.ok(help.includes(text), `help tells of ${text}`);
        }
        // Keys typed in the help are the help's: Escape closes it, and the program saw none.
        const typed = await page.evaluate(() => weegTest.typed().length);
        await page.keyboard.press('Escape');
        assert.equal(await page.isVisible('#help'), false);
        assert.equal(await page.evaluate(() => weegTest.typed().length), typed);
      }
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => weegTest.hint() === '');
      await context.close();
    }
    const context = await browser().newContext();
    const page = await context.newPage();
    await page.goto(served() + 'weegcln.html');
    assert.equal(await page.title(), 'WEEGCLN: de scorelijst van Zakreken wissen');
    await context.close();
  });

  test('leaving the page asks first while an exercise or a game runs, not at a menu', async () => {
    const context = await browser().newContext();
    const page = await open(context);
    await toMenu(page);
    // Whether the page's guard would hold a leave back.
    const asks = (page) => page.evaluate(() => {
      const e = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(e);
      return e.defaultPrevented;
    });
    assert.equal(await asks(page), false, 'at the main menu');
    await page.keyboard.type('31');
    await waitForText(page, 'In oefening 1');
    await page.keyboard.press('Enter');
    await waitForText(page, 'Tik een getal in');
    assert.equal(await page.evaluate(() => weegTest.running()), true);
    assert.equal(await asks(page), true, 'in an exercise');
    await page.keyboard.press('Escape');
    await waitForText(page, 'Overzicht');
    assert.equal(await page.evaluate(() => weegTest.running()), false);
    await page.keyboard.press('Escape');
    await waitForText(page, 'Kies een mogelijkheid.');
    await page.keyboard.press('4');
    await waitForText(page, 'Enter = Verder');
    await page.keyboard.press('Enter');
    await waitForText(page, 'Einde');
    await page.keyboard.press('Enter');
    await waitForText(page, 'Kies het niveau');
    await page.keyboard.type('1');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => weegTest.running());
    assert.equal(await asks(page), true, 'in a game');
    // A real close is held by the browser's own question.
    const dialog = page.waitForEvent('dialog');
    await page.close({ runBeforeUnload: true });
    assert.equal((await dialog).type(), 'beforeunload');
    await (await dialog).accept();
    await context.close();
  });
}
