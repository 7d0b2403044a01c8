// The page's logic that needs no browser, from the built page's modules
// (their key numbers are filled in when the page is built).
//   node --test web/tests/page_logic.test.mjs     (WEEG_WEB_DIR: another build/web)
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { test } from 'node:test';
import assert from 'node:assert/strict';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const web = resolve(process.env.WEEG_WEB_DIR || join(root, 'build/web'));
const built = existsSync(join(web, 'js/main.js'));
const skip = built ? false : `no page built in ${web} (make web)`;
// The page's modules are .js files; a Node without module detection (Debian's
// 18) reads them as modules only below a package.json that says so.
let modules = null;
function moduleDir() {
  if (!modules) {
    modules = mkdtempSync(join(tmpdir(), 'weeg-page-js-'));
    cpSync(join(web, 'js'), modules, { recursive: true });
    writeFileSync(join(modules, 'package.json'), '{"type":"module"}\n');
    process.on('exit', () => rmSync(modules, { recursive: true, force: true }));
  }
  return modules;
}
const load = (name) => import(pathToFileURL(join(moduleDir(), name)).href);

test('the bridge names every call the program makes into its page, and a page lacking one does not start', { skip }, async () => {
  const { HOST_CALLS, startProgram } = await load('bridge.js');
  const library = readFileSync(join(root, 'platform/host/web/web_bridge.js'), 'utf8');
  const made = new Set([...library.matchAll(/Module\.weegPage\.(\w+)\(/g)].map((m) => m[1]));
  assert.deepEqual([...HOST_CALLS].sort(), [...made].sort());
  const host = Object.fromEntries(HOST_CALLS.map((name) => [name, () => {}]));
  delete host.lockFiles;
  delete host.unlockFiles;
  assert.throws(() => startProgram({ script: 'weeg.js', args: [], host }), /lacks the program's calls lockFiles, unlockFiles/);
});

test('the clock of a replay: HH:MM:SS with hundredths, and nothing that is not a time of day', { skip }, async () => {
  const { parseClock } = await load('waits.js');
  const cases = [
    ['12:00:00.00', 43200000], ['9:05:07', 32707000], ['23:59:59.99', 86399990], ['00:00:00.5', 500],
    ['24:00:00', null], ['12:60:00', null], ['12:00:60', null], ['12:00', null], ['12:00:00.123', null],
    ['', null], [null, null], ['12:00:00 ', null],
  ];
  for (const [text, ms] of cases) assert.equal(parseClock(text), ms, String(text));
});

test('keys: the extended keys as 0 and their scan code, the plain ones as their byte, characters through the program', { skip }, async () => {
  const { keyBytes } = await load('keys.js');
  const cp437 = (c) => ({ 0xe9: 130, 0x78: 0x78, 0x3b: 0x3b }[c] || 0);
  const cases = [
    ['F1', cp437, [0, 59]], ['F10', cp437, [0, 68]], ['ArrowUp', cp437, [0, 72]], ['PageDown', cp437, [0, 81]],
    ['Delete', null, [0, 83]], ['Enter', null, [13]], ['Escape', null, [27]], ['Backspace', cp437, [8]],
    ['Tab', cp437, [9]], ['é', cp437, [130]], ['x', cp437, [0x78]], [';', cp437, [0x3b]],
    ['€', cp437, null],   // not in the program's character set
    ['x', null, null],    // the program is not there yet: its table neither
    ['Shift', cp437, null], ['F11', cp437, null], ['Dead', cp437, null],
  ];
  for (const [key, table, bytes] of cases) assert.deepEqual(keyBytes(key, table), bytes, key);
});

test('the picture fits: a whole-number scale where little is lost, else the largest that fits; 4:3 never whole', { skip }, async () => {
  const { placement } = await load('canvas.js');
  const cases = [
    [[1600, 1000, false], { width: 1440, height: 800, whole: true }],
    [[720, 400, false], { width: 720, height: 400, whole: true }],
    // 1.9x would fit: 1x loses too much, so scaled smoothly.
    [[1366, 768, false], { width: 1366, height: 758, whole: false }],
    [[1366, 768, true], { width: 1024, height: 768, whole: false }],
    [[500, 1000, false], { width: 500, height: 277, whole: false }],
    [[0, 0, false], { width: 1, height: 1, whole: false }],
  ];
  for (const [[w, h, four], want] of cases) assert.deepEqual(placement(w, h, four), want, `${w}x${h} ${four ? '4:3' : ''}`);
});

test('a journal request stays within the server\'s bounds: 1000 lines, 400 KB however the text encodes', { skip }, async () => {
  const { batchOf } = await load('sync.js');
  const session = (lines) => ({ session: 's', lines: lines.map((text, i) => ({ n: i + 5, text })) });
  const many = batchOf(session(Array.from({ length: 1500 }, () => 'k 1 13')));
  assert.deepEqual([many.first, many.lines.length], [5, 1000]);
  const wide = batchOf(session(Array.from({ length: 10 }, () => 'é'.repeat(60000))));
  assert.equal(wide.lines.length, 2, 'two lines of up to 180 KB each');
  // One line larger than a request alone still goes (the server refuses
  // it with a reason the page shows).
  assert.equal(batchOf(session(['x'.repeat(500000), 'y'])).lines.length, 1);
});

test('the status line says what waits and why', { skip }, async () => {
  const { statusWords } = await load('sync.js');
  const me = { id: 1 };
  const cases = [
    [{ me: null }, 'verbonden'],
    [{ me, connected: true, waiting: 3 }, 'verbonden'],
    [{ me, connected: false, waiting: 1 }, 'offline: wordt later verstuurd (1 regel)'],
    [{ me, connected: false, waiting: 2 }, 'offline: wordt later verstuurd (2 regels)'],
    [{ me, connected: false, waiting: 0 }, 'offline'],
    [{ me, signedOut: true, connected: true, waiting: 1 }, 'afgemeld: 1 regel wacht tot je weer aanmeldt'],
    [{ me, refused: 'te lang', connected: true, waiting: 0 }, 'niet verstuurd: te lang'],
    // A day's limit: kept here, sent tomorrow.
    [{ me, heldToday: 'vandaag al 64 MB', connected: false, waiting: 9 }, 'niet verstuurd: vandaag al 64 MB'],
    // No service worker: a reload offline would find no page.
    [{ me, connected: false, waiting: 2, offlineCopy: false },
      'offline: wordt later verstuurd (2 regels) · herlaad de pagina niet tot de verbinding terug is'],
    [{ me, connected: false, waiting: 0, offlineCopy: false }, 'offline · herlaad de pagina niet tot de verbinding terug is'],
    [{ me, connected: true, waiting: 2, offlineCopy: false }, 'verbonden'],
  ];
  for (const [state, words] of cases) assert.equal(statusWords(state), words);
});

test('session ids are version 4 UUIDs; score lists go as base64 whole, beyond one chunk', { skip }, async () => {
  const { toBase64, uuidOf } = await load('sync.js');
  assert.equal(uuidOf(new Uint8Array(16).fill(0xff)), 'ffffffff-ffff-4fff-bfff-ffffffffffff');
  assert.equal(uuidOf(new Uint8Array(16)), '00000000-0000-4000-8000-000000000000');
  const bytes = Uint8Array.from({ length: 0x8000 * 2 + 7 }, (_, i) => (i * 7) & 0xff);
  assert.equal(toBase64(bytes), Buffer.from(bytes).toString('base64'));
});
