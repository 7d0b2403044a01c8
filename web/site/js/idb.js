// The class side's own IndexedDB: who is signed in (for a reload without
// network), the sessions' lines until the server has them, the score lists
// to send. Without it the page keeps them in memory, as long as it is open.
let db = null;
export const database = () => db;

export function open() {
  return new Promise((resolve) => {
    let request;
    try {
      request = indexedDB.open('weeg-klas', 1);
    } catch (e) {
      resolve(null);
      return;
    }
    request.onupgradeneeded = () => {
      const d = request.result;
      d.createObjectStore('me');
      d.createObjectStore('sessions', { keyPath: 'session' });
      d.createObjectStore('lines', { keyPath: ['session', 'n'] });
      d.createObjectStore('scores', { keyPath: 'id', autoIncrement: true });
    };
    request.onsuccess = () => {
      db = request.result;
      resolve(db);
    };
    request.onerror = () => resolve(null);
    request.onblocked = () => resolve(null);
  });
}
// Runs fill(stores) in one transaction; resolves when it is on disk (or at
// once without storage).
export function change(names, fill) {
  if (!db) return Promise.resolve();
  return new Promise((resolve) => {
    let t;
    try {
      t = db.transaction(names, 'readwrite');
      fill(...names.map((n) => t.objectStore(n)));
    } catch (e) {
      resolve();
      return;
    }
    t.oncomplete = () => resolve();
    t.onerror = t.onabort = () => resolve();
  });
}
// What one request gives, or otherwise when it fails (or without storage).
function read(name, ask, otherwise) {
  if (!db) return Promise.resolve(otherwise);
  return new Promise((resolve) => {
    try {
      const r = ask(db.transaction(name).objectStore(name));
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => resolve(otherwise);
    } catch (e) {
      resolve(otherwise);
    }
  });
}
export const readAll = (name) => read(name, (s) => s.getAll(), []);
export const readMe = () => read('me', (s) => s.get('me'), null).then((me) => me || null);
// A pupil signed out while the server could not be reached: their lines
// wait to go with the sign-in still in the browser.
export const readLeft = () => read('me', (s) => s.get('left'), null).then((me) => me || null);
export const count = (name, key) => read(name, (s) => s.count(key), -1);
