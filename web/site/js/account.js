// The class server (weegklas) as this page knows it: who is signed in, the
// token for what changes state, whether the server answers, and the
// requests that carry both. Told changes go to the status line (signin.js).
const REQUEST_WAIT_MS = 10000;
const RETRY_MAX_MS = 5000;      // offline: how long between tries, at most

export const account = {
  me: null,          // { id, name, class } of the signed-in pupil
  role: null,        // 'pupil', 'teacher', 'admin'
  csrf: null,
  signedOut: false,  // the server no longer knows this device's pupil
  connected: false,
  teacherName: '',
  retryAt: 0,
  retryMs: 0,
};

const listeners = [];
export function onChange(listener) {
  listeners.push(listener);
}
export function changed() {
  for (const listener of listeners) listener();
}

export function request(url, options = {}, waitMs = REQUEST_WAIT_MS) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), waitMs);
  return fetch(url, Object.assign({ credentials: 'same-origin', cache: 'no-store', signal: abort.signal }, options))
    .finally(() => clearTimeout(timer));
}
export function post(url, body, contentType = 'application/json') {
  const headers = { 'Content-Type': contentType };
  if (account.csrf) headers['X-CSRF-Token'] = account.csrf;
  return request(url, { method: 'POST', headers, body: typeof body === 'string' ? body : JSON.stringify(body) });
}
export const answerOf = (response) => response.json().catch(() => ({}));

// The server's answer to /api/me or /api/login.
export function took(answer) {
  account.role = answer.role;
  account.csrf = answer.csrf || null;
  account.me = answer.role === 'pupil' && answer.pupil ? answer.pupil : null;
  // A teacher or the admin on the pupils' page plays unrecorded.
  if (answer.role !== 'pupil') {
    account.teacherName = `${answer.name || ''} (${answer.role === 'admin' ? 'beheerder' : 'leraar'})`;
  }
}

export function wentOffline() {
  account.connected = false;
  account.retryMs = Math.min(RETRY_MAX_MS, Math.max(1000, account.retryMs * 2));
  account.retryAt = performance.now() + account.retryMs;
}
export function cameBack() {
  account.connected = true;
  account.retryMs = 0;
  account.retryAt = 0;
}
// The token for what changes state comes with /api/me: a page started
// without network asks for it once the server is back.
export function refreshMe() {
  return request('/api/me').then((response) => answerOf(response).then((answer) => {
    const me = account.me;
    if (response.ok && answer.role === 'pupil' && answer.pupil && me && String(answer.pupil.id) === String(me.id)) {
      account.csrf = answer.csrf || null;
      account.signedOut = false;
      cameBack();
      return true;
    }
    if (response.status === 401 || response.ok) {
      account.signedOut = true;  // another pupil, or none: the lines wait for this one
      account.connected = true;
      return false;
    }
    wentOffline();
    return false;
  }), () => {
    wentOffline();
    return false;
  });
}
