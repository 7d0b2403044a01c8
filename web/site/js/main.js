// The pupil's page around the program (weeg.wasm): it wires the clock and
// the waits, the keys, the canvas, the speaker, the score list in the
// browser's storage, the touch keys, the help and the class server's side
// together, starts the program, and offers the test hook.
//
// The test hook, the one global besides the runtime's Module: window.weegTest
// (read by web/tests/, server/tests/ and bench/). Before the page starts, a
// benchmark may set window.weegWatchTexts, the texts whose first showing
// weegTest.watchHits() times.
import * as assignments from './assignments.js';
import { Module, instantiator, ready, screenText, startProgram } from './bridge.js';
import * as pause from './pause.js';
import * as canvas from './canvas.js';
import * as help from './help.js';
import * as keys from './keys.js';
import * as signin from './signin.js';
import * as sound from './sound.js';
import * as storage from './storage.js';
import { createTouchKeys } from './touch-keys.js';
import * as waits from './waits.js';
import * as watched from './watched.js';

const program = document.body.dataset.program || 'weeg';
const screen = document.getElementById('screen');
const live = document.getElementById('live');
const restart = document.getElementById('restart');
const params = new URLSearchParams(location.search);

waits.setUp(params.get('clock'), document.hidden);
document.addEventListener('visibilitychange', () => waits.visibilityChanged(document.hidden));
canvas.setUp(window.weegWatchTexts);
help.setUp(canvas.fit);
keys.setUp(screen, () => {
  help.hideHint();
  sound.wakeAudio();
});

// Touch keys below the screen: the keys the program's waits take, typed as
// if from the keyboard.
const touchRow = document.getElementById('touch-keys');
const touchKeys = createTouchKeys(touchRow, keys.type, () => canvas.fit());
const touchScreen = matchMedia('(any-pointer: coarse)');
function showTouchKeys() {
  touchRow.hidden = !(touchScreen.matches || params.has('touch'));
  canvas.fit();
}
touchScreen.addEventListener('change', showTouchKeys);

// --- The live region: what changed on the screen, each time the program
// waits for a key.
let announced = '';
function announce(said) {
  announced = said;
  live.textContent = said;
}

// --- Leaving the page in the middle of an exercise or a game (Back on a
// Chromebook sits where F1 is on a PC) asks first.
let busy = false;
window.addEventListener('beforeunload', (e) => {
  if (!busy || endStatus !== null) return;
  e.preventDefault();
  e.returnValue = '';
});

// --- The end: the black screen, and a button to start again.
let endStatus = null;
function ended(status, message) {
  endStatus = status;
  busy = false;
  if (message) help.note(message);
  restart.hidden = false;
  restart.focus();
}
restart.addEventListener('click', () => location.reload());

// --- Start: storage first, then the program.
let runtimeIsReady;
const runtimeReady = new Promise((resolve) => { runtimeIsReady = resolve; });
storage.setUp(runtimeReady, screen);
Module.preRun.push(() => {
  // A replay in virtual time starts with its script (weegTest.script), the
  // list in place.
  if (waits.virtualTime()) Module.addRunDependency('weeg-script');
  storage.mount(waits.virtualTime());
});
const klas = signin.setUp(program);
watched.setUp();
assignments.setUp();
pause.setUp();
startProgram({
  script: 'weeg.js',
  args: program === 'weegcln' ? ['weegcln'] : [],
  instantiateWasm: instantiator('weeg.wasm', () => help.note(
    'WEEG kan zo niet starten: het bestand weeg-usb.js ontbreekt of is beschadigd. ' +
    'Kopieer de hele map opnieuw, of zet hem op een webserver.')),
  onReady: () => {
    performance.mark('weeg-runtime-ready');  // for the start-up measurement
    runtimeIsReady();
  },
  host: {
    nowMs: waits.nowMs, timeOfDayMs: waits.timeOfDayMs, wait: waits.wait, yieldOnce: waits.yieldOnce,
    keyCount: waits.keyCount, takeKey: waits.takeKey,
    paint: canvas.paint, blinkAt: canvas.blinkAt,
    soundChanged: sound.soundChanged, bell: sound.bell,
    announce, ended,
    lockFiles: storage.lockFiles, unlockFiles: storage.unlockFiles,
    offerKeys: (bits, typing) => {
      touchKeys.offer(bits, typing);
      help.showHint();
    },
    running: (on) => { busy = on; },
  },
});

showTouchKeys();
canvas.fit();
screen.focus();
if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
  const register = () => navigator.serviceWorker.register('sw.js').catch(() => {});
  if (document.readyState === 'complete') register(); else window.addEventListener('load', register);
}

window.weegTest = {
  screen() {
    if (!ready()) return null;
    const at = Module._WebVideo();
    if (!at) return null;
    const video = Module.HEAPU8.slice(at, at + 4000);
    const lines = screenText().split('\n').slice(0, 25);
    const attrs = [];
    for (let row = 0; row < 25; ++row) {
      const line = [];
      for (let col = 0; col < 80; ++col) line.push(video[(row * 80 + col) * 2 + 1]);
      attrs.push(line);
    }
    return { text: lines, attrs, cursor: [Module._WebCursor(0), Module._WebCursor(1), Module._WebCursor(2) === 1] };
  },
  live: () => live.textContent,
  announced: () => announced,
  ended: () => endStatus,
  paints: canvas.paints,
  // Measurements: ms from each key event to the frame that painted it, and
  // when a frame first showed each of window.weegWatchTexts (performance.now()).
  keyLatencies: canvas.latencies,
  typed: keys.typed,
  watchHits: canvas.hits,
  pixel: canvas.pixel,
  loadScoreList: (bytes) => storage.loadScoreList(Uint8Array.from(bytes)),
  storedScoreList: storage.storedScoreList,
  viewScoreList: storage.viewScoreList,
  status: help.noted,
  waitsForKey: waits.waitsForKey,
  waitDeadline: waits.waitDeadline,
  painted: canvas.painted,
  wakes: waits.wakeCount,
  // Saves told to the other tabs, and other tabs' saves read in.
  broadcasts: storage.broadcastCounts,
  running: () => busy,
  hint: help.hintShown,
  placement: canvas.shownAs,
  zoomed: canvas.zoomed,
  setLook: canvas.setLook,
  // The touch keys shown: [label, bytes] each; what the program offered.
  touchKeys: () => touchKeys.shown(),
  offeredKeys: () => touchKeys.offered(),
  audio: sound.audioState,
  // Whether the page runs in virtual time (a valid ?clock=).
  virtualTime: waits.virtualTime(),
  // Virtual time only: keys as [waitMs, [bytes]], each arriving its wait
  // after the key before it was taken.
  script: waits.giveScript,
  scriptLeft: waits.scriptLeft,
  storageReady: waits.isStorageReady,
  nowMs: waits.nowMs,
  // The class server's side, where it runs (WEEG served by weegklas).
  klas: klas ? signin.hook : undefined,
  // Whether a teacher watches ("De leraar kijkt mee"), served only.
  watched: watched.watched,
  // Whether the teacher paused the class ("Pauze voor iedereen").
  paused: waits.paused,
};
