// The page's side of the class server (weegklas): the sign-in before the
// program starts, the line under the screen (the connection and who is
// signed in) and signing out. Served by anything else (a plain web server,
// a folder on disk) the page stays as it is: /api/me decides.
import { Module } from './bridge.js';
import { account, answerOf, changed, onChange, post, refreshMe, request, took } from './account.js';
import { change, open, readLeft, readMe } from './idb.js';
import * as sync from './sync.js';
import * as waits from './waits.js';

const ME_WAIT_MS = 5000;  // a server that does not answer counts as none

let decided = false, held = false;
function start(recordAs) {
  if (decided) return;
  decided = true;
  if (recordAs) {
    sync.record(recordAs.id);
    // In place: the runtime took this very array as the program's arguments.
    // Signed in through the school: its pseudonym, never the name, identifies the pupil.
    Module.arguments.push('--pupil', recordAs.name || '', '--pupil-id', String(recordAs.journalId || recordAs.id));
    if (waits.virtualTime()) Module.arguments.push('--tap');
  }
  if (held) Module.removeRunDependency('weeg-klas');
  if (recordAs) {
    filesReady.then(sync.refreshClassList);
    setInterval(sync.refreshClassList, sync.REFRESH_MS);
    hideOwnScoreList();
  }
  document.body.classList.remove('klas-signing-in');
  showLine();
  window.dispatchEvent(new Event('resize'));  // the screen fits the space left
  document.getElementById('screen').focus();
}
let filesReady = null;

// Signed in, Zakreken keeps the class's list on the server: this device's
// own list (saved, loaded, reset by WEEGCLN) is not the one played on, and
// its buttons would report a reset the class's list never had.
function hideOwnScoreList() {
  for (const e of document.querySelectorAll('#download, label[for="upload"], #upload, #bar a[href="weegcln.html"]')) {
    e.hidden = true;
  }
}

function signedIn() {
  account.connected = true;
  if (account.me) {
    change(['me'], (s) => s.put(account.me, 'me'));
    sync.loadWaiting().then(sync.kick);
  }
  start(account.me);
}

// --- The sign-in, before the program starts.
function element(tag, props = {}, children = []) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'text') e.textContent = v; else if (k in e && k !== 'for') e[k] = v; else e.setAttribute(k, v);
  }
  for (const c of children) e.appendChild(c);
  return e;
}
function signIn(anonymousAllowed, school) {
  const code = element('input', {
    id: 'klas-code', name: 'code', type: 'text', autocomplete: 'off', spellcheck: false,
    autocapitalize: 'characters', maxLength: 64, required: true, 'aria-describedby': 'klas-error',
  });
  const error = element('p', { id: 'klas-error', className: 'klas-error', role: 'alert' });
  const submit = element('button', { type: 'submit', text: 'Aanmelden' });
  const form = element('form', { id: 'klas-login', className: 'klas-login', noValidate: true }, [
    element('h1', { text: 'WEEG' }),
    element('label', { for: 'klas-code', text: 'Je code' }),
    code,
    element('p', { className: 'klas-hint', text: 'Staat op je aanmeldkaart, bijvoorbeeld ABCDE-FGHJK.' }),
    submit,
    error,
  ]);
  if (school) {
    // The school's own sign-in: a plain link, the round trip is the server's.
    form.appendChild(element('a', { id: 'klas-school', className: 'klas-school', href: '/aanmelden/school',
      text: 'Aanmelden via school' }));
  }
  if (anonymousAllowed) {
    const anonymous = element('button', { type: 'button', id: 'klas-anonymous', className: 'klas-quiet',
      text: 'Zonder aanmelden spelen' });
    anonymous.addEventListener('click', () => {
      form.remove();
      start(null);
    });
    form.appendChild(anonymous);
  }
  // The page's keys go to the program; here they are the form's.
  form.addEventListener('keydown', (e) => e.stopPropagation());
  let waitUntil = 0;
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const typed = code.value.trim();
    if (!typed) {
      error.textContent = 'Tik eerst je code in.';
      code.focus();
      return;
    }
    if (Date.now() < waitUntil) return;
    submit.disabled = true;
    error.textContent = '';
    request('/api/login', { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ code: typed }) }).then((response) => answerOf(response).then((answer) => {
      if (response.ok && answer.role) {
        took(answer);
        form.remove();
        signedIn();
        return;
      }
      if (response.status === 429) {
        const seconds = Math.max(1, parseInt(response.headers.get('Retry-After'), 10) || 30);
        waitUntil = Date.now() + seconds * 1000;
        error.textContent = answer.error || `Te veel pogingen. Wacht ${seconds} seconden en probeer het dan opnieuw.`;
        setTimeout(() => { submit.disabled = false; }, seconds * 1000);
        return;
      }
      error.textContent = answer.error || 'Deze code klopt niet. Kijk hem na en probeer het opnieuw.';
      submit.disabled = false;
      code.select();
    })).catch(() => {
      error.textContent = 'De server is niet bereikbaar. Probeer het zo nog eens.';
      submit.disabled = false;
    });
  });
  document.body.classList.add('klas-signing-in');
  // Over the whole page: the screen's own space may be small (a phone upright).
  document.body.appendChild(form);
  code.focus();
}

// --- The line under the screen.
let line = null, statusText = null, statusSaid = null;
function showLine() {
  if (line) return;
  if (!account.role) return;  // unrecorded and anonymous: the page as everywhere else
  // The count changes with every key: screen readers hear only a change of
  // state, through a region of its own.
  statusText = element('span', { id: 'klas-status' });
  statusSaid = element('span', { className: 'visually-hidden', role: 'status' });
  // Room for a word from the teacher's side beside it.
  const watch = element('span', { id: 'klas-watch', hidden: true });
  const me = account.me;
  const who = element('span', { id: 'klas-who',
    text: me ? `${me.name}${me.class ? ' (' + me.class + ')' : ''}` : account.teacherName });
  const logout = element('button', { type: 'button', id: 'klas-logout', text: 'Afmelden' });
  logout.addEventListener('click', signOut);
  line = element('div', { id: 'klas', className: 'klas-line' }, [statusText, statusSaid, watch, who, logout]);
  const stage = document.getElementById('stage');
  stage.parentNode.insertBefore(line, stage.nextSibling);
  updateStatus();
}
function updateStatus() {
  if (!statusText) return;
  const now = { ...sync.state(), offlineCopy: Boolean(navigator.serviceWorker && navigator.serviceWorker.controller) };
  const text = sync.statusWords(now);
  if (statusText.textContent !== text) statusText.textContent = text;
  const state = text.replace(/ \(\d+ regels?\)/, '').replace(/^afgemeld:.*/, 'afgemeld');
  if (statusSaid.textContent !== state) statusSaid.textContent = state;
  statusText.className = now.connected && !now.signedOut && !now.refused && !now.lost ? 'klas-ok' : 'klas-waiting';
}
function signOut() {
  const waiting = sync.waitingLines();
  if (waiting > 0 && !window.confirm(`Er ${waiting === 1 ? 'wacht nog 1 regel' : `wachten nog ${waiting} regels`} ` +
    'van je werk. Die worden verstuurd als je hier weer aanmeldt. Toch afmelden?')) {
    return;
  }
  // Ended on the server, or not at all: a device that only forgot would
  // still be signed in at the next visit.
  const token = account.csrf ? Promise.resolve(true) : refreshMe();
  token.then(() => post('/api/logout', {})).then((response) => {
    if (!response.ok && response.status !== 401) throw new Error(`logout ${response.status}`);
    return change(['me'], (s) => s.delete('me')).then(() => location.reload());
  }).catch(() => signOutHere(account.me));
}

// Without the server: signed out here at once, so that the next pupil never
// works under this one's name. The lines that wait go with this pupil's
// sign-in, still in the browser, once the server answers; then that sign-in
// is ended there too, and only then may the next pupil sign in. The page
// waits in place: without an offline copy it could not reload.
const LEFT_ASK_MS = 3000;
function signOutHere(me) {
  sync.stop();
  document.body.classList.add('klas-signing-in');
  let note = document.getElementById('klas-left');
  if (!note) {
    note = element('div', { id: 'klas-left', className: 'klas-login', role: 'status' }, [
      element('h1', { text: 'WEEG' }),
      element('p', { text: `${me.name} is afgemeld. Wat nog niet verstuurd is, gaat naar de server zodra die ` +
        'bereikbaar is; daarna kan de volgende leerling zich aanmelden.' })]);
    note.addEventListener('keydown', (e) => e.stopPropagation());
    document.body.appendChild(note);
  }
  change(['me'], (s) => { s.put(me, 'left'); s.delete('me'); }).then(() => sendWhatLeft(me));
}
function sendWhatLeft(me) {
  const again = () => setTimeout(() => sendWhatLeft(me), LEFT_ASK_MS);
  request('/api/me', {}, ME_WAIT_MS).then((response) => answerOf(response).then((answer) => {
    if (response.status >= 500) return again();
    const same = response.ok && answer.role === 'pupil' && answer.pupil && String(answer.pupil.id) === String(me.id);
    if (!same) {
      // This device no longer holds that sign-in: the lines wait for the
      // pupil's next one, as they did before.
      return change(['me'], (s) => s.delete('left')).then(() => location.reload());
    }
    took(answer);
    account.me = me;
    account.signedOut = false;
    account.connected = true;
    return sync.loadWaiting().then(() => {
      sync.kick();
      const sent = () => (sync.waitingLines() === 0 ? done() : setTimeout(sent, 200));
      const done = () => post('/api/logout', {})
        .then(() => change(['me'], (s) => s.delete('left')))
        .then(() => location.reload(), again);
      sent();
    });
  })).catch(again);
}

// Only for WEEG itself, served: the program waits until the page knows who
// plays. In virtual time (?clock=, for tests and replays) the recorder taps
// the key script as the headless host's, so that the journal replays to the
// same run. Returns whether the class side runs.
export function setUp(program) {
  if (program !== 'weeg' || !/^https?:$/.test(location.protocol)) return false;
  onChange(updateStatus);
  sync.setUp();
  if (waits.virtualTime()) {
    const early = [];  // given before the program's exports are there
    const tap = ([waitMs, bytes]) => Module._WebTapKey(waitMs, bytes[0], bytes.length > 1 ? bytes[1] : -1);
    Module.preRun.push(() => early.splice(0).forEach(tap));
    waits.onScript((entries) => {
      for (const e of entries) if (Module._WebTapKey) tap(e); else early.push(e);
    });
  }
  // The page's files are mounted (the page's own preRun comes first).
  filesReady = new Promise((ready) => Module.preRun.push(ready));
  Module.preRun.push(() => {
    if (!decided) {
      Module.addRunDependency('weeg-klas');
      held = true;
    }
  });
  // Asked at once, while the storage opens: the program's start waits for
  // the answer, and is handled once both are there.
  const meAnswer = request('/api/me', {}, ME_WAIT_MS);
  meAnswer.catch(() => {});  // handled below, after the storage
  open().then(() => meAnswer).then((response) => {
    const type = response.headers.get('Content-Type') || '';
    // A server in trouble (its database restarting): as without network.
    if (response.status >= 500) throw new Error(`me ${response.status}`);
    if (response.status === 404 || !type.includes('json')) return start(null);  // not a class server
    return Promise.all([answerOf(response), readLeft()]).then(([answer, left]) => {
      // Signed out here while offline: what waits goes first.
      const stillLeft = left && response.ok && answer.role === 'pupil' && answer.pupil &&
        String(answer.pupil.id) === String(left.id);
      if (stillLeft) return signOutHere(left);
      if (left) change(['me'], (s) => s.delete('left'));
      if (response.ok && answer.role) {
        took(answer);
        return signedIn();
      }
      if (response.status === 401) {
        change(['me'], (s) => s.delete('me'));
        return signIn(answer.anonymous === true, answer.school === true);
      }
      return start(null);  // an answer this page does not know: play unrecorded rather than not at all
    });
  }).catch(() => readLeft().then((left) => (left ? signOutHere(left) : readMe().then((stored) => {
    // No network: a device that was signed in goes on recording, its lines
    // kept until the server is back.
    if (!stored) return start(null);
    account.me = stored;
    account.role = 'pupil';
    account.connected = false;
    sync.loadWaiting().then(sync.kick);
    return start(account.me);
  }))));
  changed();
  return true;
}

// For the tests.
export const hook = Object.assign({
  status: () => (statusText ? statusText.textContent : null),
  role: () => account.role,
}, sync.hook);
