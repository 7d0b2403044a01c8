// The score list in the browser's storage (IndexedDB through IDBFS): read in
// before the program starts, and the same lock across tabs for every
// read-insert-write. The storage takes a tab's whole copy of the files, each
// file whose time differs from the stored one's, newer or not: so a tab
// stores back only while it holds the lock, after reading the files in again
// under it. Also the buttons that save the list to a file and load it back.
import { Module, scoreFileProblem } from './bridge.js';
import { note } from './help.js';
import * as waits from './waits.js';

export const STORE = '/weeg';
export const SCORE_FILE = 'WEEGFILE.DAT';
export const SCORE_FILE_BYTES = 3120;
// The teacher's buttons wait for the lock as long as the program does.
const PAGE_LOCK_WAIT_MS = 10000;

let storageOk = true, storageLoaded = Promise.resolve();
let syncing = null, syncAgain = false;
let otherTabs = null;
const broadcasts = { told: 0, heard: 0 };  // for the tests
// The class's list, when signed in (sync.js): fetched into place once the
// lock is held, sent once the game has written it.
let classList = { taken: () => undefined, written: () => undefined };
export function useClassList(hooks) {
  classList = hooks;
}

// Only under the lock.
export function storeBack() {
  if (!waits.isStorageReady()) return storageLoaded.then(storeBack);  // never over the stored list unread
  if (!storageOk) return Promise.resolve();
  if (syncing) {
    syncAgain = true;
    return syncing;
  }
  syncing = new Promise((resolve) => Module.FS.syncfs(false, (err) => {
    if (err) note('De scorelijst kon niet in de browser worden bewaard.');
    else if (otherTabs) {
      otherTabs.postMessage('stored');
      ++broadcasts.told;
    }
    resolve();
  })).then(() => {
    syncing = null;
    if (syncAgain) {
      syncAgain = false;
      return storeBack();
    }
  });
  return syncing;
}
export function readIn() {
  return storageLoaded
    .then(() => (storageOk ? syncing : null))
    .then(() => (storageOk ? new Promise((resolve) => Module.FS.syncfs(true, () => resolve())) : null));
}

// Runs task (returning a promise) holding the score list's lock. With
// waitMs, gives up (rejects with LockBusy) when another tab has not let go
// of it by then.
const LockBusy = 'busy';
export function withLock(task, waitMs) {
  if (!navigator.locks || !navigator.locks.request) return task();
  if (waitMs === undefined) return navigator.locks.request('weeg-score-list', () => task());
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), waitMs);
  return navigator.locks.request('weeg-score-list', { signal: abort.signal }, () => {
    clearTimeout(timer);
    return task();
  }).catch((e) => Promise.reject(abort.signal.aborted ? LockBusy : e));
}
// The program's lock: 1 once held, with the files read in again; 0 when
// another tab keeps it beyond waitMs (the program then says so).
let releaseLock = null;
export function lockFiles(waitMs, wakeUp) {
  withLock(() => new Promise((release) => {
    releaseLock = release;
    readIn().then(() => classList.taken()).then(() => wakeUp(1));
  }), waitMs).catch(() => wakeUp(0));
}
export function unlockFiles(wakeUp) {
  Promise.resolve().then(() => classList.written()).then(storeBack).then(() => {
    const release = releaseLock;
    releaseLock = null;
    if (release) release();
    wakeUp();
  });
}
export function scoreFileName() {
  try {
    const names = Module.FS.readdir(STORE).filter((n) => n.toUpperCase() === SCORE_FILE);
    if (names.includes(SCORE_FILE)) return SCORE_FILE;
    names.sort();
    return names.length ? names[0] : null;
  } catch (e) {
    return null;
  }
}
const listBusy = (e) => {
  if (e !== LockBusy) throw e;
  note('De scorelijst is bezet in een ander tabblad. Probeer het zo nog eens.');
};

// A list loaded from a file: taken only when the game can read it.
export function loadScoreList(bytes) {
  const problem = scoreFileProblem(bytes);
  if (problem) {
    note(problem);
    return Promise.resolve(false);
  }
  return withLock(() => readIn().then(() => {
    Module.FS.writeFile(STORE + '/' + (scoreFileName() || SCORE_FILE), bytes);
    return storeBack();
  }), PAGE_LOCK_WAIT_MS).then(() => {
    note('De scorelijst is geladen.');
    return true;
  }, (e) => {
    listBusy(e);
    return false;
  });
}
// The list as this tab has it now, without reading storage again.
export function viewScoreList() {
  const name = scoreFileName();
  return name ? Array.from(Module.FS.readFile(STORE + '/' + name)) : null;
}
export const storedScoreList = () => withLock(() => readIn().then(viewScoreList));
export const broadcastCounts = () => Object.assign({}, broadcasts);

// The buttons; runtimeReady: the files and the program's checks are there.
export function setUp(runtimeReady, canvas) {
  // What another tab stored is read in here too, so that the list this tab
  // shows is the one on record, as a file on disk would be.
  otherTabs = typeof BroadcastChannel === 'function' ? new BroadcastChannel('weeg-score-list') : null;
  if (otherTabs) otherTabs.onmessage = () => withLock(() => readIn()).then(() => ++broadcasts.heard);
  document.getElementById('download').addEventListener('click', (e) => {
    e.currentTarget.blur();
    runtimeReady.then(() => withLock(() => readIn().then(() => {
      const name = scoreFileName();
      if (!name) {
        note('Er is nog geen scorelijst: speel eerst een spel Zakreken.');
        return;
      }
      const bytes = Module.FS.readFile(STORE + '/' + name);
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      link.download = SCORE_FILE;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
      note('');
    }), PAGE_LOCK_WAIT_MS).catch(listBusy));
  });
  const upload = document.getElementById('upload');
  upload.addEventListener('change', () => {
    const file = upload.files[0];
    upload.value = '';
    canvas.focus();
    if (!file) return;
    // The game reads the first twelve records and no more; so does the page
    // (a wrong, huge file is not read whole).
    Promise.all([file.slice(0, SCORE_FILE_BYTES).arrayBuffer(), runtimeReady])
      .then(([buffer]) => loadScoreList(new Uint8Array(buffer)));
  });
}

// The program's preRun: the folder mounted and its stored files read in.
// virtualTime: a replay, whose program waits until the list is in.
export function mount(virtualTime) {
  const FS = Module.FS;
  FS.mkdir(STORE);
  try {
    FS.mount(Module.IDBFS, {}, STORE);
  } catch (e) {
    storageOk = false;
  }
  FS.chdir(STORE);
  // The program replaces the list by renaming a complete new file over it
  // (stored back when it lets go of the lock). A new list made within the
  // millisecond of the one it replaces still gets another time, or the
  // storage would not take it.
  const rename = FS.rename;
  FS.rename = (from, to) => {
    let before = null;
    try {
      before = FS.stat(to).mtime.getTime();
    } catch (e) {
      // nothing there yet
    }
    rename(from, to);
    if (before !== null && FS.stat(to).mtime.getTime() <= before) FS.utime(to, before + 1, before + 1);
  };
  if (!storageOk) {
    waits.storageIsReady();
    return;
  }
  if (virtualTime) Module.addRunDependency('weeg-storage');
  storageLoaded = new Promise((loaded) => FS.syncfs(true, (err) => {
    if (err) {
      storageOk = false;
      note('De browser bewaart hier niets: de scorelijst blijft alleen tot de pagina sluit.');
    }
    waits.storageIsReady();
    loaded();
    if (virtualTime) Module.removeRunDependency('weeg-storage');
  }));
}
