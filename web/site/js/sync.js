// The session's journal kept in IndexedDB and sent in numbered lines until
// the server has them, and the class's Zakreken list. One request at a time:
// the class list's saves first, then this session's lines, then those of
// earlier sessions on this device.
import { Module, onJournalLine, scoreFileProblem } from './bridge.js';
import { account, answerOf, cameBack, changed, post, refreshMe, request, wentOffline } from './account.js';
import { change, count, database, readAll } from './idb.js';
import * as storage from './storage.js';

const SEND_EVERY_MS = 1000;     // at most one journal request a second while lines wait
const RETRY_MAX_MS = 5000;
const SCORES_WAIT_MS = 2000;    // the game waits for the class's list this long, then plays on its own
const BATCH_LINES = 1000;       // the server's bounds: 1000 lines and 512 KB a request
const BATCH_BYTES = 400 * 1024;
const LIVE = 'weeg-journal-';   // + a session id: the lock its page holds
const KEEP_ACKED_MS = 24 * 3600 * 1000;  // acknowledged lines kept this long, for a server that loses them
// The game shows the list it reads without the lock before it asks for a
// name: the device's copy follows the class's list, from the start and now
// and then, so that what a game shows is the class's list.
export const REFRESH_MS = 30000;

// The next request's lines of a session: at most BATCH_LINES, and within
// BATCH_BYTES however the text encodes (at most 3 bytes a UTF-16 unit).
export function batchOf(s) {
  const lines = [];
  let bytes = 0;
  for (const l of s.lines) {
    if (lines.length === BATCH_LINES || (lines.length && bytes + l.text.length * 3 > BATCH_BYTES)) break;
    lines.push(l.text);
    bytes += l.text.length * 3 + 4;
  }
  return { session: s.session, first: s.lines[0].n, lines };
}

// A version 4 UUID from 16 random bytes (randomUUID needs a secure context).
export function uuidOf(bytes) {
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

// The status line's words for the state of the sending. Without an
// offline copy (no service worker: plain http, an untrusted certificate) a
// reload while offline finds no page, and the pupil is told not to.
export function statusWords({ me, signedOut, refused, lost, heldToday, connected, waiting: n, offlineCopy = true }) {
  if (!me) return 'verbonden';
  if (signedOut) return `afgemeld: ${n} ${n === 1 ? 'regel wacht' : 'regels wachten'} tot je weer aanmeldt`;
  if (refused) return `niet verstuurd: ${refused}`;
  if (lost) return `niet bewaard: ${lost}`;
  if (heldToday) return `niet verstuurd: ${heldToday}`;
  if (connected) return 'verbonden';
  const noReload = offlineCopy ? '' : ' · herlaad de pagina niet tot de verbinding terug is';
  if (n > 0) return `offline: wordt later verstuurd (${n} ${n === 1 ? 'regel' : 'regels'})${noReload}`;
  return 'offline' + noReload;
}

export const toBase64 = (bytes) => {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
};
const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

// --- The journal: numbered lines, kept at once, sent until acknowledged.
let recording = false;
let session = null;
let refused = '', lost = '';
let heldToday = '';  // the server's answer when a day's limit is reached
// session id -> { session, pupilId, lines: [{ n, text }] not yet acknowledged, next, parked,
// acked: the most the server acknowledged, kept: acknowledged lines still held }
const sessions = new Map();
const scoreQueue = [];  // { id, pupilId, save, base, list } (base64)

export function waitingLines() {
  let n = 0;
  for (const s of sessions.values()) if (s.pupilId === (account.me && account.me.id)) n += s.lines.length;
  return n;
}
export const state = () => ({ me: account.me, signedOut: account.signedOut, refused, lost, heldToday,
  connected: account.connected, waiting: waitingLines() });

// Records no more lines: the pupil signed out; what waits is still sent.
export function stop() {
  session = null;
}

// Starts recording a new session of this pupil.
export function record(pupilId) {
  recording = true;
  const id = uuidOf(crypto.getRandomValues(new Uint8Array(16)));
  const s = { session: id, pupilId, lines: [], kept: [], acked: 0, next: 1, parked: false, current: true };
  sessions.set(id, s);
  session = s;
  // Held while this page lives: another tab leaves this session's lines to it.
  if (navigator.locks) navigator.locks.request(LIVE + id, () => new Promise(() => {})).catch(() => {});
  change(['sessions'], (store) => store.put({ session: id, pupilId, started: Date.now() }));
}

let unsaved = [];
function journalLine(text) {
  if (!session) return;
  const entry = { session: session.session, n: session.next++, text, at: performance.now() };
  session.lines.push(entry);
  unsaved.push(entry);
  if (unsaved.length === 1) {
    queueMicrotask(() => {
      const batch = unsaved;
      unsaved = [];
      change(['lines'], (store) => { for (const e of batch) store.put(e); });
    });
  }
  kick();
}

// Earlier sessions of this pupil on this device with lines still waiting.
export function loadWaiting() {
  const live = navigator.locks ? navigator.locks.query().then((q) => new Set(q.held.map((l) => l.name)), () => new Set())
    : Promise.resolve(new Set());
  return Promise.all([readAll('sessions'), readAll('lines'), readAll('scores'), live]).then(([stored, lines, scores, held]) => {
    const byId = new Map();
    for (const s of stored) {
      if (sessions.has(s.session) || held.has(LIVE + s.session) || s.refused) continue;
      byId.set(s.session, { session: s.session, pupilId: s.pupilId, lines: [], kept: [], acked: 0, next: 0, parked: false });
    }
    const old = Date.now() - KEEP_ACKED_MS;
    for (const l of lines) {
      const s = byId.get(l.session);
      if (!s) continue;
      if (!l.acked) s.lines.push(l);
      else if (l.acked > old) s.kept.push(l);
      else change(['lines'], (store) => store.delete([l.session, l.n]));
    }
    for (const s of byId.values()) {
      s.kept.sort((a, b) => a.n - b.n);
      if (s.kept.length) s.acked = s.kept[s.kept.length - 1].n;
      if (!s.lines.length) {
        // Only acknowledged lines: nothing to send unless the server lost them.
        if (!s.kept.length) change(['sessions'], (store) => store.delete(s.session));
        continue;
      }
      s.lines.sort((a, b) => a.n - b.n);
      s.acked = Math.max(s.acked, s.lines[0].n - 1);
      s.next = s.lines[s.lines.length - 1].n + 1;
      sessions.set(s.session, s);
    }
    for (const p of scores) if (!scoreQueue.some((q) => q.id === p.id)) scoreQueue.push(p);
    changed();
  });
}
const ackMs = [];  // for the measurements: a line's way to the server's acknowledgement
// Acknowledged lines stay (marked) until the server confirms a later line
// in a later answer, or a day has passed: a server that comes back with
// fewer lines gets them again.
function acknowledged(s, acked) {
  if (acked < s.acked) return regained(s, acked);
  const now = performance.now();
  const done = s.lines.filter((l) => l.n <= acked);
  if (s.current) for (const l of done) if (ackMs.length < 10000) ackMs.push(now - l.at);
  s.lines = s.lines.filter((l) => l.n > acked);
  const confirmed = acked > s.acked ? s.acked : 0;  // a later line is in: those before it are safe
  const dropped = s.kept.length > 0 && s.kept[0].n <= confirmed;
  s.kept = s.kept.filter((l) => l.n > confirmed);
  s.acked = acked;
  if (done.length || dropped) {
    const at = Date.now();
    for (const l of done) { l.acked = at; s.kept.push(l); }
    change(['lines'], (store) => {
      if (dropped) store.delete(IDBKeyRange.bound([s.session, 0], [s.session, confirmed]));
      for (const l of done) store.put(l);
    });
  }
}
// The server has fewer lines than it acknowledged (a store brought back
// from a copy, a disk that lied): those this page still has go again.
function regained(s, acked) {
  const missing = s.acked - acked;
  const back = s.kept.filter((l) => l.n > acked);
  if (back.length !== missing || back[0].n !== acked + 1) {
    s.parked = true;
    lost = `de server is regels ${acked + 1}-${s.acked} kwijt`;
    post('/api/journal/lost', { session: s.session, from: acked + 1, to: s.acked }).catch(() => {});
    return;
  }
  s.kept = s.kept.filter((l) => l.n <= acked);
  for (const l of back) delete l.acked;
  s.lines = back.concat(s.lines);
  s.acked = acked;
  change(['lines'], (store) => { for (const l of back) store.put(l); });
}

// --- The sender.
let inFlight = false, timer = 0, lastSendAt = -Infinity;
function nextJob() {
  const me = account.me;
  if (!me || account.signedOut) return null;
  const score = scoreQueue.find((p) => p.pupilId === me.id && !p.parked);
  if (score) return { score };
  const mine = [...sessions.values()].filter((s) => s.pupilId === me.id && !s.parked && s.lines.length);
  mine.sort((a, b) => (b.current ? 1 : 0) - (a.current ? 1 : 0));
  return mine.length ? { session: mine[0] } : null;
}
export function kick() {
  changed();
  if (inFlight || timer) return;
  const job = nextJob();
  if (!job) {
    if (account.me && !account.connected && !account.signedOut) probeLater();
    return;
  }
  const now = performance.now();
  const wait = Math.max(0, lastSendAt + SEND_EVERY_MS - now, account.retryAt - now);
  timer = setTimeout(() => {
    timer = 0;
    send();
  }, wait);
}
// Offline with nothing to send: asks now and then whether the server is back.
let probeTimer = 0;
function probeLater() {
  if (probeTimer) return;
  probeTimer = setTimeout(() => {
    probeTimer = 0;
    refreshMe().then(kick, kick);
  }, RETRY_MAX_MS);
}
function send() {
  const job = nextJob();
  if (!job) return kick();
  inFlight = true;
  lastSendAt = performance.now();
  const ready = account.csrf ? Promise.resolve(true) : refreshMe();
  ready.then((ok) => {
    if (!ok) return null;
    return job.score ? sendScores(job.score) : sendLines(job.session);
  }).catch((e) => {
    console.warn('weegklas:', e);
    wentOffline();
  }).finally(() => {
    inFlight = false;
    kick();
  });
}
let retriedToken = false;
function sendLines(s) {
  const batch = batchOf(s);
  return post('/api/journal', batch).then((response) => answerOf(response).then((answer) => {
    const acked = Number(answer.acked);
    heldToday = response.status === 429 && answer.error ? answer.error : '';
    if (response.ok || response.status === 409) {
      cameBack();
      retriedToken = false;
      acknowledged(s, acked);
      if (!s.parked && s.lines.length && s.lines[0].n > acked + 1) {
        // The server lacks lines this page neither had acknowledged nor kept.
        s.acked = s.lines[0].n - 1;
        regained(s, acked);
      }
      return;
    }
    if (response.status === 422) {
      cameBack();
      if (Number.isFinite(acked)) acknowledged(s, acked);
      // Kept, but not offered again, also after a reload: the server would
      // refuse it again.
      s.parked = true;
      refused = answer.error || 'de server weigert het werk';
      change(['sessions'], (store) => store.put({ session: s.session, pupilId: s.pupilId, refused }));
      return;
    }
    failed(response, () => { s.parked = true; });
  }), wentOffline);
}
// 401: signed out; 403 once: a stale token, asked again; then refused.
function failed(response, refuse) {
  if (response.status === 401) {
    account.signedOut = true;
    account.connected = true;
  } else if (response.status === 403 && !retriedToken) {
    retriedToken = true;
    account.csrf = null;
  } else if (response.status === 403 || response.status === 400 || response.status === 413) {
    cameBack();
    refuse();
  } else {
    wentOffline();  // 429, 5xx: the server has trouble; try again later
  }
}

// --- The class's Zakreken list. Under the score list's lock (storage.js) a
// signed-in game reads the class's list from the server, and what it wrote
// goes back as {base, list}: the server places the new entries in the
// class's list as it is then. Offline the device's own list serves and the
// pair waits in IndexedDB. Each save has its own random id, so one sent
// again after a lost answer is placed once.
let base = null;
function deviceList() {
  const name = storage.scoreFileName();
  try {
    return name ? Module.FS.readFile(storage.STORE + '/' + name) : null;
  } catch (e) {
    return null;
  }
}
function putList(bytes) {
  const FS = Module.FS;
  const path = storage.STORE + '/' + (storage.scoreFileName() || storage.SCORE_FILE);
  let before = null;
  try {
    before = FS.stat(path).mtime.getTime();
  } catch (e) {
    // nothing there yet
  }
  FS.writeFile(path, bytes);
  // The storage takes a file whose time differs from the stored one's: one
  // written within the same millisecond gets the next.
  if (before !== null && FS.stat(path).mtime.getTime() <= before) FS.utime(path, before + 1, before + 1);
}
function defaultList() {
  const at = Module._WebDefaultScoreFile();
  return Module.HEAPU8.slice(at, at + storage.SCORE_FILE_BYTES);
}
const readable = (bytes) => scoreFileProblem(bytes) === '';
function scoresTaken() {
  base = null;
  if (!recording || !account.me || account.signedOut) return;
  const own = () => {
    base = deviceList() || defaultList();
  };
  if (!navigator.onLine) return own();
  return request('/api/scores', {}, SCORES_WAIT_MS).then((response) => {
    if (!response.ok) throw new Error(`scores ${response.status}`);
    return response.arrayBuffer();
  }).then((buffer) => {
    let bytes = new Uint8Array(buffer);
    if (!bytes.length) bytes = defaultList();  // a class without a list yet
    if (!readable(bytes)) throw new Error('the class list cannot be read');
    putList(bytes);
    base = bytes;
    cameBack();
    changed();
  }).catch(own);
}
export function refreshClassList() {
  if (!recording || !account.me || account.signedOut || !navigator.onLine) return Promise.resolve();
  return request('/api/scores').then((response) => (response.ok ? response.arrayBuffer() : null)).then((buffer) => {
    const bytes = buffer && buffer.byteLength ? new Uint8Array(buffer) : null;
    if (!bytes || !readable(bytes)) return null;
    return storage.withLock(() => storage.readIn().then(() => {
      const now = deviceList();
      if (now && same(now, bytes)) return null;
      putList(bytes);
      return storage.storeBack();
    }));
  }).catch(() => {});
}

// randomUUID needs a secure context; a school's plain http has the other.
function saveId() {
  if (crypto.randomUUID) return crypto.randomUUID();
  return Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
}
function scoresWritten() {
  const before = base;
  base = null;
  if (!before) return;
  const now = deviceList();
  if (!now || same(now, before)) return;  // no new place in the list
  const pair = { pupilId: account.me.id, save: saveId(), base: toBase64(before), list: toBase64(now) };
  // Kept before the lock goes, so a closed page still sends it later.
  return new Promise((resolve) => {
    const db = database();
    if (!db) {
      pair.id = -Date.now();
      scoreQueue.push(pair);
      resolve();
      return;
    }
    const t = db.transaction('scores', 'readwrite');
    const r = t.objectStore('scores').add(pair);
    r.onsuccess = () => { pair.id = r.result; };
    t.oncomplete = t.onerror = t.onabort = () => {
      if (pair.id === undefined) pair.id = -Date.now();
      scoreQueue.push(pair);
      resolve();
    };
  }).then(() => setTimeout(kick, 0));
}
// One tab at a time sends a save, and only one still kept: another tab may
// have loaded the same one from storage.
function sendScores(pair) {
  const send = () => stillKept(pair).then((kept) => {
    if (kept) return postScores(pair);
    unqueue(pair);
  });
  return navigator.locks ? navigator.locks.request('weeg-klas-scores', send) : send();
}
function unqueue(pair) {
  const at = scoreQueue.indexOf(pair);
  if (at >= 0) scoreQueue.splice(at, 1);
}
function stillKept(pair) {
  if (!database() || pair.id < 0) return Promise.resolve(true);
  return count('scores', pair.id).then((n) => n !== 0);
}
function postScores(pair) {
  // A pair kept by a page from before save ids has none: save is left out.
  return post('/api/scores', { save: pair.save, base: pair.base, list: pair.list }).then((response) => {
    if (!response.ok) {
      return answerOf(response).then(() => failed(response, () => {
        pair.parked = true;
        console.warn(`weegklas: the class list refused a save (${response.status})`);
      }));
    }
    return response.arrayBuffer().then((buffer) => {
      cameBack();
      const done = () => {
        unqueue(pair);
        return change(['scores'], (s) => s.delete(pair.id));
      };
      const bytes = new Uint8Array(buffer);
      if (!readable(bytes)) return done();
      // The class's list as it now is becomes the device's copy.
      return storage.withLock(() => storage.readIn().then(() => {
        putList(bytes);
        return storage.storeBack();
      })).then(done);
    });
  }, wentOffline);
}

// The journal's and the list's hooks into the program and the page.
export function setUp() {
  onJournalLine(journalLine);
  storage.useClassList({ taken: scoresTaken, written: scoresWritten });
  window.addEventListener('online', () => {
    if (account.me) loadWaiting();  // a tab closed meanwhile may have left lines
    account.retryAt = 0;
    account.retryMs = 0;
    clearTimeout(timer);
    timer = 0;
    kick();
  });
  window.addEventListener('offline', () => {
    account.connected = false;
    changed();
  });
}

// For the tests.
export const hook = {
  session: () => (session ? session.session : null),
  numbered: () => (session ? session.next - 1 : 0),
  waiting: waitingLines,
  scoresWaiting: () => scoreQueue.length,
  ackMs: (clear) => ackMs.splice(0, clear ? ackMs.length : 0).concat(clear ? [] : ackMs),
};
