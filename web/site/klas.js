// The page's side of the class server (weegklas): the sign-in before the
// program starts, the session's journal kept in IndexedDB and sent in
// numbered lines until the server has them, the status line under the
// screen, and the class's Zakreken list. Served by anything else (a plain
// web server, a folder on disk) the page stays as it is: /api/me decides.
'use strict';

(function () {
  const program = document.body.dataset.program || 'weeg';
  if (program !== 'weeg' || !/^https?:$/.test(location.protocol)) return;

  const SEND_EVERY_MS = 1000;     // at most one journal request a second while lines wait
  const RETRY_MAX_MS = 5000;      // offline: how long between tries, at most
  const ME_WAIT_MS = 5000;        // a server that does not answer counts as none
  const SCORES_WAIT_MS = 2000;    // the game waits for the class's list this long, then plays on its own
  const REQUEST_WAIT_MS = 10000;
  const BATCH_LINES = 1000;       // the server's bounds: 1000 lines and 512 KB a request
  const BATCH_BYTES = 400 * 1024;
  const SCORE_FILE = 'WEEGFILE.DAT';
  const LIVE = 'weeg-journal-';  // + a session id: the lock its page holds
  const SCORE_FILE_BYTES = 3120;

  // --- Requests.
  function request(url, options = {}, waitMs = REQUEST_WAIT_MS) {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), waitMs);
    return fetch(url, Object.assign({ credentials: 'same-origin', cache: 'no-store', signal: abort.signal }, options))
      .finally(() => clearTimeout(timer));
  }
  function post(url, body, contentType = 'application/json') {
    const headers = { 'Content-Type': contentType };
    if (csrf) headers['X-CSRF-Token'] = csrf;
    return request(url, { method: 'POST', headers, body: typeof body === 'string' ? body : JSON.stringify(body) });
  }
  const answerOf = (response) => response.json().catch(() => ({}));

  // --- IndexedDB: who is signed in (for a reload without network), the
  // sessions' lines until the server has them, the score lists to send.
  let db = null;
  const dbReady = new Promise((resolve) => {
    let open;
    try {
      open = indexedDB.open('weeg-klas', 1);
    } catch (e) {
      resolve(null);
      return;
    }
    open.onupgradeneeded = () => {
      const d = open.result;
      d.createObjectStore('me');
      d.createObjectStore('sessions', { keyPath: 'session' });
      d.createObjectStore('lines', { keyPath: ['session', 'n'] });
      d.createObjectStore('scores', { keyPath: 'id', autoIncrement: true });
    };
    open.onsuccess = () => {
      db = open.result;
      resolve(db);
    };
    open.onerror = () => resolve(null);  // kept in memory only, as long as the page is open
    open.onblocked = () => resolve(null);
  });
  // Runs fill(stores) in one transaction; resolves when it is on disk (or
  // at once without storage).
  function change(names, fill) {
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
  function readAll(name) {
    if (!db) return Promise.resolve([]);
    return new Promise((resolve) => {
      try {
        const r = db.transaction(name).objectStore(name).getAll();
        r.onsuccess = () => resolve(r.result);
        r.onerror = () => resolve([]);
      } catch (e) {
        resolve([]);
      }
    });
  }
  function readMe() {
    if (!db) return Promise.resolve(null);
    return new Promise((resolve) => {
      try {
        const r = db.transaction('me').objectStore('me').get('me');
        r.onsuccess = () => resolve(r.result || null);
        r.onerror = () => resolve(null);
      } catch (e) {
        resolve(null);
      }
    });
  }

  // --- Who: the server's answer to /api/me.
  let me = null;      // { id, name, class } of the signed-in pupil
  let role = null;    // 'pupil', 'teacher', 'admin'
  let csrf = null;
  let signedOut = false;  // the server no longer knows this device's pupil
  function took(answer) {
    role = answer.role;
    csrf = answer.csrf || null;
    me = answer.role === 'pupil' && answer.pupil ? answer.pupil : null;
    // A teacher or the admin on the pupils' page plays unrecorded.
    if (answer.role !== 'pupil') teacherName = `${answer.name || ''} (${answer.role === 'admin' ? 'beheerder' : 'leraar'})`;
  }
  let teacherName = '';

  // In virtual time (?clock=, for tests and replays) the page plays a key
  // script; the recorder taps it as the headless host's, so that the journal
  // replays to the same run.
  const virtualTime = window.weegTest !== undefined && weegTest.virtualTime;  // as weeg-page.js read ?clock=
  if (virtualTime) {
    const script = weegTest.script;
    const early = [];  // given before the program's exports are there
    const tap = ([waitMs, bytes]) => Module._WebTapKey(waitMs, bytes[0], bytes.length > 1 ? bytes[1] : -1);
    Module.preRun.push(() => early.splice(0).forEach(tap));
    weegTest.script = (entries) => {
      for (const e of entries) if (Module._WebTapKey) tap(e); else early.push(e);
      script(entries);
    };
  }

  // The page's files are mounted (weeg-page.js's preRun comes first).
  const filesReady = new Promise((ready) => Module.preRun.push(ready));

  // --- The start: the program waits until the page knows who plays.
  let decided = false, held = false;
  Module.preRun.push(() => {
    if (!decided) {
      addRunDependency('weeg-klas');
      held = true;
    }
  });
  function start(recordAs) {
    if (decided) return;
    decided = true;
    if (recordAs) {
      recording = true;
      session = newSession(recordAs.id);
      // In place: the runtime took this very array as the program's arguments.
      // Signed in through the school: its pseudonym, never the name, identifies the pupil.
      Module.arguments.push('--pupil', recordAs.name || '', '--pupil-id', String(recordAs.journalId || recordAs.id));
      if (virtualTime) Module.arguments.push('--tap');
    }
    if (held) removeRunDependency('weeg-klas');
    if (recording) {
      filesReady.then(refreshClassList);
      setInterval(refreshClassList, REFRESH_MS);
    }
    document.body.classList.remove('klas-signing-in');
    showLine();
    window.dispatchEvent(new Event('resize'));  // the screen fits the space left
    document.getElementById('screen').focus();
  }

  // Asked at once, while the storage opens: the program's start waits for
  // the answer, and is handled once both are there.
  const meAnswer = request('/api/me', {}, ME_WAIT_MS);
  meAnswer.catch(() => {});  // handled below, after the storage
  dbReady.then(() => meAnswer).then((response) => {
    const type = response.headers.get('Content-Type') || '';
    // A server in trouble (its database restarting): as without network.
    if (response.status >= 500) throw new Error(`me ${response.status}`);
    if (response.status === 404 || !type.includes('json')) return start(null);  // not a class server
    return answerOf(response).then((answer) => {
      if (response.ok && answer.role) {
        took(answer);
        connected = true;
        if (me) {
          change(['me'], (s) => s.put(me, 'me'));
          loadWaiting().then(kick);
        }
        return start(me);
      }
      if (response.status === 401) {
        change(['me'], (s) => s.delete('me'));
        return signIn(answer.anonymous === true, answer.school === true);
      }
      return start(null);  // an answer this page does not know: play unrecorded rather than not at all
    });
  }).catch(() => readMe().then((stored) => {
    // No network: a device that was signed in goes on recording, its lines
    // kept until the server is back.
    if (!stored) return start(null);
    me = stored;
    role = 'pupil';
    connected = false;
    loadWaiting().then(kick);
    return start(me);
  }));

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
      element('p', { className: 'klas-hint', text: 'Staat op je inlogkaart, bijvoorbeeld ABCD-EFGH.' }),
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
          connected = true;
          form.remove();
          if (me) {
            change(['me'], (s) => s.put(me, 'me'));
            loadWaiting().then(kick);
          }
          start(me);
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
    // Over the whole page: the screen's own space may be small (a phone
    // upright).
    document.body.appendChild(form);
    code.focus();
  }

  // --- The line under the screen: the connection and who is signed in.
  let line = null, statusText = null, statusSaid = null;
  function showLine() {
    if (line) return;
    if (!role) return;  // unrecorded and anonymous: the page as everywhere else
    // The count changes with every key: screen readers hear only a change
    // of state, through a region of its own.
    statusText = element('span', { id: 'klas-status' });
    statusSaid = element('span', { className: 'visually-hidden', role: 'status' });
    // Room for a word from the teacher's side beside it.
    const watch = element('span', { id: 'klas-watch', hidden: true });
    const who = element('span', { id: 'klas-who',
      text: me ? `${me.name}${me.class ? ' (' + me.class + ')' : ''}` : teacherName });
    const logout = element('button', { type: 'button', id: 'klas-logout', text: 'Afmelden' });
    logout.addEventListener('click', signOut);
    line = element('div', { id: 'klas', className: 'klas-line' }, [statusText, statusSaid, watch, who, logout]);
    const stage = document.getElementById('stage');
    stage.parentNode.insertBefore(line, stage.nextSibling);
    updateStatus();
  }
  let connected = false;
  function waitingLines() {
    let n = 0;
    for (const s of sessions.values()) if (s.pupilId === (me && me.id)) n += s.lines.length;
    return n;
  }
  function updateStatus() {
    if (!statusText) return;
    const n = waitingLines();
    let text;
    if (!me) text = 'verbonden';
    else if (signedOut) text = `afgemeld: ${n} ${n === 1 ? 'regel wacht' : 'regels wachten'} tot je weer aanmeldt`;
    else if (refused) text = `niet verstuurd: ${refused}`;
    else if (connected) text = 'verbonden';
    else if (n > 0) text = `offline: wordt later verstuurd (${n} ${n === 1 ? 'regel' : 'regels'})`;
    else text = 'offline';
    if (statusText.textContent !== text) statusText.textContent = text;
    const state = text.replace(/ \(.*\)$/, '').replace(/^afgemeld:.*/, 'afgemeld');
    if (statusSaid.textContent !== state) statusSaid.textContent = state;
    statusText.className = connected && !signedOut && !refused ? 'klas-ok' : 'klas-waiting';
  }
  function signOut() {
    const waiting = waitingLines();
    if (waiting > 0 && !window.confirm(`Er ${waiting === 1 ? 'wacht nog 1 regel' : `wachten nog ${waiting} regels`} ` +
      'van je werk. Die worden verstuurd als je hier weer aanmeldt. Toch afmelden?')) {
      return;
    }
    // Ended on the server, or not at all: a device that only forgot would
    // still be signed in at the next visit.
    const token = csrf ? Promise.resolve(true) : refreshMe();
    token.then(() => post('/api/logout', {})).then((response) => {
      if (!response.ok && response.status !== 401) throw new Error(`logout ${response.status}`);
      // Signed in through the school: its provider ends its own session too.
      return response.json().catch(() => ({})).then((answer) => change(['me'], (s) => s.delete('me')).then(() => {
        if (answer && typeof answer.federation === 'string') location.assign(answer.federation);
        else location.reload();
      }));
    }).catch(() => {
      window.alert('Afmelden lukt alleen als de server bereikbaar is. Probeer het zo nog eens.');
      updateStatus();
    });
  }

  // --- The journal: numbered lines, kept at once, sent until acknowledged.
  let recording = false;
  let session = null;
  // session id -> { session, pupilId, lines: [{ n, text }] not yet acknowledged, next, parked }
  const sessions = new Map();
  function newSession(pupilId) {
    const bytes = crypto.getRandomValues(new Uint8Array(16));  // randomUUID needs a secure context
    bytes[6] = (bytes[6] & 0x0f) | 0x40;
    bytes[8] = (bytes[8] & 0x3f) | 0x80;
    const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
    const id = `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
    const s = { session: id, pupilId, lines: [], next: 1, parked: false, current: true };
    sessions.set(id, s);
    // Held while this page lives: another tab leaves this session's lines
    // to it.
    if (navigator.locks) navigator.locks.request(LIVE + id, () => new Promise(() => {})).catch(() => {});
    change(['sessions'], (store) => store.put({ session: id, pupilId, started: Date.now() }));
    return s;
  }
  let unsaved = [];
  Module.weegJournalLine = (text) => {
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
  };
  // Earlier sessions of this pupil on this device with lines still waiting.
  function loadWaiting() {
    const live = navigator.locks ? navigator.locks.query().then((q) => new Set(q.held.map((l) => l.name)), () => new Set())
      : Promise.resolve(new Set());
    return Promise.all([readAll('sessions'), readAll('lines'), readAll('scores'), live]).then(([stored, lines, scores, held]) => {
      const byId = new Map();
      for (const s of stored) {
        if (sessions.has(s.session) || held.has(LIVE + s.session) || s.refused) continue;
        byId.set(s.session, { session: s.session, pupilId: s.pupilId, lines: [], next: 0, parked: false });
      }
      for (const l of lines) {
        const s = byId.get(l.session);
        if (s) s.lines.push(l);
      }
      for (const s of byId.values()) {
        if (!s.lines.length) {
          change(['sessions'], (store) => store.delete(s.session));
          continue;
        }
        s.lines.sort((a, b) => a.n - b.n);
        s.next = s.lines[s.lines.length - 1].n + 1;
        sessions.set(s.session, s);
      }
      for (const p of scores) if (!scoreQueue.some((q) => q.id === p.id)) scoreQueue.push(p);
      updateStatus();
    });
  }
  const ackMs = [];  // for the measurements: a line's way to the server's acknowledgement
  function acknowledged(s, acked) {
    const before = s.lines.length;
    if (s.current) {
      const now = performance.now();
      for (const l of s.lines) if (l.n <= acked && ackMs.length < 10000) ackMs.push(now - l.at);
    }
    s.lines = s.lines.filter((l) => l.n > acked);
    if (s.lines.length !== before) {
      change(['lines'], (store) => store.delete(IDBKeyRange.bound([s.session, 0], [s.session, acked])));
    }
    if (!s.lines.length && !s.current) {
      sessions.delete(s.session);
      change(['sessions'], (store) => store.delete(s.session));
    }
  }

  // --- The sender: one request at a time, the class list's saves first,
  // then this session's lines, then those of earlier ones.
  let inFlight = false, timer = 0, lastSendAt = -Infinity, retryAt = 0, retryMs = 0, refused = '';
  function nextJob() {
    if (!me || signedOut) return null;
    const score = scoreQueue.find((p) => p.pupilId === me.id && !p.parked);
    if (score) return { score };
    const mine = [...sessions.values()].filter((s) => s.pupilId === me.id && !s.parked && s.lines.length);
    mine.sort((a, b) => (b.current ? 1 : 0) - (a.current ? 1 : 0));
    return mine.length ? { session: mine[0] } : null;
  }
  function kick() {
    updateStatus();
    if (inFlight || timer) return;
    const job = nextJob();
    if (!job) {
      if (me && !connected && !signedOut) probeLater();
      return;
    }
    const now = performance.now();
    const wait = Math.max(0, lastSendAt + SEND_EVERY_MS - now, retryAt - now);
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
  function wentOffline() {
    connected = false;
    retryMs = Math.min(RETRY_MAX_MS, Math.max(1000, retryMs * 2));
    retryAt = performance.now() + retryMs;
  }
  function cameBack() {
    connected = true;
    retryMs = 0;
    retryAt = 0;
  }
  // The token for what changes state comes with /api/me: a page started
  // without network asks for it once the server is back.
  function refreshMe() {
    return request('/api/me').then((response) => answerOf(response).then((answer) => {
      if (response.ok && answer.role === 'pupil' && answer.pupil && me && String(answer.pupil.id) === String(me.id)) {
        csrf = answer.csrf || null;
        signedOut = false;
        cameBack();
        return true;
      }
      if (response.status === 401 || response.ok) {
        signedOut = true;  // another pupil, or none: the lines wait for this one
        connected = true;
        return false;
      }
      wentOffline();
      return false;
    }), () => {
      wentOffline();
      return false;
    });
  }
  function batchOf(s) {
    const lines = [];
    let bytes = 0;
    for (const l of s.lines) {
      if (lines.length === BATCH_LINES || (lines.length && bytes + l.text.length * 3 > BATCH_BYTES)) break;
      lines.push(l.text);
      bytes += l.text.length * 3 + 4;
    }
    return { session: s.session, first: s.lines[0].n, lines };
  }
  function send() {
    const job = nextJob();
    if (!job) return kick();
    inFlight = true;
    lastSendAt = performance.now();
    const ready = csrf ? Promise.resolve(true) : refreshMe();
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
      if (response.ok || response.status === 409) {
        cameBack();
        retriedToken = false;
        acknowledged(s, acked);
        if (s.lines.length && s.lines[0].n > acked + 1) {
          // The server lacks lines this page no longer has: nothing to resend.
          s.parked = true;
          console.warn(`weegklas: session ${s.session} misses lines ${acked + 1}-${s.lines[0].n - 1}`);
        }
        return;
      }
      if (response.status === 422) {
        cameBack();
        if (Number.isFinite(acked)) acknowledged(s, acked);
        // Kept, but not offered again, also after a reload: the server
        // would refuse it again.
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
      signedOut = true;
      connected = true;
    } else if (response.status === 403 && !retriedToken) {
      retriedToken = true;
      csrf = null;
    } else if (response.status === 403 || response.status === 400 || response.status === 413) {
      cameBack();
      refuse();
    } else {
      wentOffline();  // 429, 5xx: the server has trouble; try again later
    }
  }

  // --- The class's Zakreken list. Under the score list's lock (weeg-page.js)
  // a signed-in game reads the class's list from the server, and what it
  // wrote goes back as {base, list}: the server places the new entries in
  // the class's list as it is then. Offline the device's own list serves and
  // the pair waits in IndexedDB. Each save has its own random id, so one
  // sent again after a lost answer is placed once.
  const scoreQueue = [];  // { id, pupilId, save, base, list } (base64)
  let base = null;
  const store = () => window.weegScoreStore;
  function deviceList() {
    const name = store().fileName();
    try {
      return name ? FS.readFile(store().folder + '/' + name) : null;
    } catch (e) {
      return null;
    }
  }
  function putList(bytes) {
    const path = store().folder + '/' + (store().fileName() || SCORE_FILE);
    let before = null;
    try {
      before = FS.stat(path).mtime.getTime();
    } catch (e) {
      // nothing there yet
    }
    FS.writeFile(path, bytes);
    // The storage takes a file whose time differs from the stored one's:
    // one written within the same millisecond gets the next.
    if (before !== null && FS.stat(path).mtime.getTime() <= before) FS.utime(path, before + 1, before + 1);
  }
  function defaultList() {
    const at = Module._WebDefaultScoreFile();
    return Module.HEAPU8.slice(at, at + SCORE_FILE_BYTES);
  }
  function readable(bytes) {
    const at = Module._malloc(Math.max(1, bytes.length));
    Module.HEAPU8.set(bytes, at);
    const problem = UTF8ToString(Module._WebScoreFileProblem(at, bytes.length));
    Module._free(at);
    return problem === '';
  }
  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
  function scoresTaken() {
    base = null;
    if (!recording || !me || signedOut) return;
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
      updateStatus();
    }).catch(own);
  }
  // The game shows the list it reads without the lock before it asks for a
  // name: the device's copy follows the class's list, from the start and
  // now and then, so that what a game shows is the class's list.
  const REFRESH_MS = 30000;
  function refreshClassList() {
    if (!recording || !me || signedOut || !navigator.onLine) return Promise.resolve();
    return request('/api/scores').then((response) => (response.ok ? response.arrayBuffer() : null)).then((buffer) => {
      const bytes = buffer && buffer.byteLength ? new Uint8Array(buffer) : null;
      if (!bytes || !readable(bytes)) return null;
      return store().withLock(() => store().readIn().then(() => {
        const now = deviceList();
        if (now && same(now, bytes)) return null;
        putList(bytes);
        return store().storeBack();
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
    const pair = { pupilId: me.id, save: saveId(), base: toBase64(before), list: toBase64(now) };
    // Kept before the lock goes, so a closed page still sends it later.
    return new Promise((resolve) => {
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
  // One tab at a time sends a save, and only one still kept: another tab
  // may have loaded the same one from storage.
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
    if (!db || pair.id < 0) return Promise.resolve(true);
    return new Promise((resolve) => {
      try {
        const r = db.transaction('scores').objectStore('scores').count(pair.id);
        r.onsuccess = () => resolve(r.result > 0);
        r.onerror = () => resolve(true);
      } catch (e) {
        resolve(true);
      }
    });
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
        return store().withLock(() => store().readIn().then(() => {
          putList(bytes);
          return store().storeBack();
        })).then(done);
      });
    }, wentOffline);
  }

  window.addEventListener('online', () => {
    if (me) loadWaiting();  // a tab closed meanwhile may have left lines
    retryAt = 0;
    retryMs = 0;
    clearTimeout(timer);
    timer = 0;
    kick();
  });
  window.addEventListener('offline', () => {
    connected = false;
    updateStatus();
  });

  window.weegKlas = {
    scoresTaken, scoresWritten,
    // For the tests.
    status: () => (statusText ? statusText.textContent : null),
    session: () => (session ? session.session : null),
    numbered: () => (session ? session.next - 1 : 0),
    waiting: waitingLines,
    scoresWaiting: () => scoreQueue.length,
    ackMs: (clear) => ackMs.splice(0, clear ? ackMs.length : 0).concat(clear ? [] : ackMs),
    role: () => role,
  };
})();
