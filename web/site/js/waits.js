// The program's clock, its waits (one at a time: the program is
// single-threaded) and the queue of the keys it takes: the bytes the PC
// keyboard gave, extended keys as 0 + scan code.
//
// The clock is performance.now() from the start, standing still while the
// tab is hidden and going on from there when it is shown again. With
// ?clock=HH:MM:SS.hh the page runs in virtual time instead, as the headless
// host does: time jumps to each wait's end and keys come from a script with
// their waits (script() below), so a run replays exactly.
import { Module } from './bridge.js';

// HH:MM:SS or HH:MM:SS.hh as ms after midnight; null for anything else.
export function parseClock(text) {
  const m = /^(\d{1,2}):(\d{1,2}):(\d{1,2})(?:\.(\d{1,2}))?$/.exec(text || '');
  if (!m || +m[1] > 23 || +m[2] > 59 || +m[3] > 59) return null;
  const hundredths = m[4] ? (m[4].length === 1 ? +m[4] * 10 : +m[4]) : 0;
  return ((+m[1] * 60 + +m[2]) * 60 + +m[3]) * 1000 + hundredths * 10;
}

let virtualClock = null;
let virtualNow = 0;
let startPerf = 0, hiddenTotal = 0, hiddenSince = null;
// Why the clock is held (hiddenSince): the tab hidden, the class paused.
const holds = { hidden: false, paused: false };
let startDate = new Date();
let storageReady = false;
const keys = [];
// Virtual time: scripted keys as [waitMs, [bytes]], each arriving its wait
// after the last key was taken.
const script = [];
let lastTakenMs = 0, scriptGiven = false;
const scriptListeners = [];
let waiter = null;
let waitTimer = 0, wakes = 0;
const shownListeners = [];

export const virtualTime = () => virtualClock !== null;
export const hidden = () => hiddenSince !== null;
export function nowMs() {
  if (virtualClock !== null) return virtualNow;
  const now = hiddenSince !== null ? hiddenSince : performance.now();
  return now - startPerf - hiddenTotal;
}
export function timeOfDayMs() {
  if (virtualClock !== null) return virtualClock;
  return ((startDate.getHours() * 60 + startDate.getMinutes()) * 60 + startDate.getSeconds()) * 1000 +
    startDate.getMilliseconds();
}

// A yield without a timer's minimum delay; held while the tab is hidden.
let yieldChannel = null;

// clock: the ?clock= text (or null), hiddenAtStart: the tab as it starts.
export function setUp(clock, hiddenAtStart) {
  virtualClock = parseClock(clock);
  startPerf = performance.now();
  startDate = new Date();
  hiddenSince = hiddenAtStart ? startPerf : null;
  holds.hidden = hiddenAtStart;
  yieldChannel = new MessageChannel();
  yieldChannel.port1.onmessage = () => {
    if (waiter && waiter.yielding && hiddenSince === null) finishWait();
  };
}

function arrive() {
  if (!keys.length && script.length && lastTakenMs + script[0][0] <= virtualNow) {
    for (const b of script.shift()[1]) keys.push(b);
  }
}
function virtualWait(deadline, wakeOnKey, wakeUp) {
  if (deadline >= 0) {
    // A wait that a key ends stops at the next key's arrival, as the
    // headless host's does.
    let until = deadline;
    const next = !keys.length && script.length ? lastTakenMs + script[0][0] : -1;
    if (wakeOnKey && next > virtualNow) until = Math.min(until, next);
    virtualNow = Math.max(virtualNow, until);
  } else if (!keys.length && script.length) {
    virtualNow = Math.max(virtualNow, lastTakenMs + script[0][0]);
  }
  arrive();
  if (deadline < 0 && !keys.length) {
    waiter = { deadline, wakeOnKey: true, wakeUp };  // the script is done: real keys only
    return;
  }
  waiter = { deadline: -1, wakeOnKey: false, wakeUp, yielding: true };
  yieldChannel.port2.postMessage(0);
}

function finishWait() {
  ++wakes;
  const w = waiter;
  waiter = null;
  clearTimeout(waitTimer);
  waitTimer = 0;
  if (w) w.wakeUp();
}
function armWait() {
  clearTimeout(waitTimer);
  waitTimer = 0;
  if (!waiter || waiter.deadline < 0 || hiddenSince !== null) return;
  // Rounded up: a timer rounds its delay down, and waking a fraction
  // early would take a second timer for the rest.
  waitTimer = setTimeout(() => {
    waitTimer = 0;
    if (waiter && nowMs() >= waiter.deadline) finishWait(); else armWait();
  }, Math.max(0, Math.ceil(waiter.deadline - nowMs())));
}
export function wait(deadline, wakeOnKey, wakeUp) {
  if (virtualClock !== null) {
    virtualWait(deadline, wakeOnKey, wakeUp);
    return;
  }
  waiter = { deadline, wakeOnKey, wakeUp };
  if ((wakeOnKey && keys.length && storageReady) || (deadline >= 0 && hiddenSince === null && nowMs() >= deadline)) {
    finishWait();
    return;
  }
  armWait();
}
export function yieldOnce(wakeUp) {
  waiter = { deadline: -1, wakeOnKey: false, wakeUp, yielding: true };
  if (hiddenSince === null) yieldChannel.port2.postMessage(0);
}

// The program is held while the tab is hidden or the teacher paused the
// class: the clock stands still, no wait ends and (paused) no key is taken.
// Virtual time takes no notice.
function hold(reason, on) {
  if (virtualClock !== null) return;
  holds[reason] = on;
  const held = holds.hidden || holds.paused;
  if (held) {
    if (hiddenSince === null) hiddenSince = performance.now();
    clearTimeout(waitTimer);
    waitTimer = 0;
  } else if (hiddenSince !== null) {
    hiddenTotal += performance.now() - hiddenSince;
    hiddenSince = null;
    if (waiter && waiter.yielding) yieldChannel.port2.postMessage(0); else armWait();
    for (const shown of shownListeners) shown();
  }
}
export function visibilityChanged(isHidden) { hold('hidden', isHidden); }
export function pauseChanged(isPaused) { hold('paused', isPaused); }
export const paused = () => holds.paused;
export function onShown(listener) {
  shownListeners.push(listener);
}

// --- The keys.
export function push(bytes) {
  if (holds.paused) return;  // the teacher has the class's attention
  for (const b of bytes) keys.push(b);
  if (waiter && waiter.wakeOnKey && storageReady) finishWait();
}
export function keyCount() {
  if (virtualClock !== null) arrive();
  return storageReady ? keys.length : 0;
}
export function takeKey() {
  lastTakenMs = nowMs();
  return keys.length ? keys.shift() : 0;
}
// The program starts at once and reads no file before a key: keys wait in
// the queue until the stored list is in.
export function storageIsReady() {
  storageReady = true;
  if (waiter && waiter.wakeOnKey && keys.length) finishWait();
}
export const isStorageReady = () => storageReady;

// Virtual time only: more of the key script. The first part lets the
// program start (it waits for the run dependency 'weeg-script').
export function giveScript(entries) {
  for (const listener of scriptListeners) listener(entries);
  for (const e of entries) script.push(e);
  if (!scriptGiven) {
    scriptGiven = true;
    Module.removeRunDependency('weeg-script');
  }
  if (waiter && waiter.wakeOnKey && !waiter.yielding) {
    const w = waiter;
    waiter = null;
    virtualWait(-1, true, w.wakeUp);
  }
}
// Told each part of the script before the program can take it.
export function onScript(listener) {
  scriptListeners.push(listener);
}
export const scriptLeft = () => script.length;
// The program waits for a key and has none (nor any left in a script): it
// has done all it will do until someone types.
export const waitsForKey = () => waiter !== null && waiter.wakeOnKey && waiter.deadline < 0 && !keys.length && !script.length;
// When the program next wakes by itself (its time), -1 for a key or a yield.
export const waitDeadline = () => (waiter ? waiter.deadline : -1);
export const wakeCount = () => wakes;
