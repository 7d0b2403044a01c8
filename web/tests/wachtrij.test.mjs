// The live page's "Wie wacht het langst" order, on tiles as the server
// sends them, without a browser or a live stream.
//   node --test web/tests/wachtrij.test.mjs
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import assert from 'node:assert/strict';

// A .js module read as one on a Node without module detection (Debian's 18).
const source = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../leraar/wachtrij.js'), 'utf8');
const { queueOrder, waitedMs } = await import(`data:text/javascript,${encodeURIComponent(source)}`);

const tile = (over) => ({ live: true, quietMs: 0, recoveredMs: -1, helpMs: -1, ...over });
// In the page's order (by name): Anna, Bram, Cas, Daan, Eva.
const rows = [
  { pupil: 'anna', tile: tile({ quietMs: 5000, recoveredMs: 60000 }), ageMs: 0, help: false },
  { pupil: 'bram', tile: tile({ quietMs: 1000, recoveredMs: 2000, helpMs: 30000 }), ageMs: 0, help: true },
  { pupil: 'cas', tile: tile({ quietMs: 90000 }), ageMs: 0, help: false },
  { pupil: 'daan', tile: { live: false, quietMs: 0, recoveredMs: -1, helpMs: -1 }, ageMs: 0, help: false },
  { pupil: 'eva', tile: tile({ quietMs: 130000, recoveredMs: 500, helpMs: 10000 }), ageMs: 2000, help: true },
];

test('each "Volgorde" puts who needs help first, then the longest wait by its own measure', () => {
  for (const [since, order] of [
    ['naam', ['anna', 'bram', 'cas', 'daan', 'eva']],
    // The last key: Eva (130 s + 2 s since her tile came) before Bram among help.
    ['toets', ['eva', 'bram', 'cas', 'anna', 'daan']],
    // Right after wrong: Cas never was wrong, so he comes after Anna; Daan is away.
    ['herstel', ['eva', 'bram', 'anna', 'cas', 'daan']],
    // Help: Bram's came 30 s ago, Eva's 12 s.
    ['hulp', ['bram', 'eva', 'anna', 'cas', 'daan']],
    ['onbekend', ['anna', 'bram', 'cas', 'daan', 'eva']],
  ]) assert.deepEqual(queueOrder(rows, since), order, since);
});

test('a wait grows with the time since the tile came, and pupils who do not wait keep the page order', () => {
  assert.equal(waitedMs(tile({ quietMs: 1000 }), 'toets', 4000, false), 5000);
  assert.equal(waitedMs(tile({ recoveredMs: -1 }), 'herstel', 4000, false), -1);
  assert.equal(waitedMs({ live: false, quietMs: 9000 }, 'toets', 0, false), -1);
  // Help by the teacher's other rule (a skill) has no moment from the server: it counts from now.
  assert.equal(waitedMs(tile({ helpMs: -1 }), 'hulp', 3000, true), 3000);
  assert.equal(waitedMs(tile({ helpMs: 9000 }), 'hulp', 0, false), -1);
  const still = ['x', 'y', 'z'].map((pupil) => ({ pupil, tile: tile({}), ageMs: 0, help: false }));
  assert.deepEqual(queueOrder(still, 'herstel'), ['x', 'y', 'z']);
  assert.deepEqual(queueOrder(still, 'toets'), ['x', 'y', 'z']);
  // A tile not yet drawn (no data) waits by no measure: after those at work.
  assert.deepEqual(queueOrder([{ pupil: 'p', tile: null, ageMs: 0, help: false }, ...still], 'toets'), ['x', 'y', 'z', 'p']);
});
