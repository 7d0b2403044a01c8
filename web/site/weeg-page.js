// The page around the program (weeg.wasm): the clock it reads, the keys it
// gets, the canvas it is painted on, its speaker, its score list in the
// browser's storage, the live region for screen readers, and a test hook.
'use strict';

(function () {
  // Served, the program's code (preloaded by the page) is compiled from the
  // first moment, while weeg.js still loads.
  const compiled = /^https?:$/.test(location.protocol) && typeof WebAssembly.compileStreaming === 'function'
    ? WebAssembly.compileStreaming(fetch('weeg.wasm', { credentials: 'same-origin' })) : null;
  if (compiled) compiled.catch(() => {});  // weeg.js's own way is tried then
  const program = document.body.dataset.program || 'weeg';
  const WIDTH = 720, HEIGHT = 400;
  const STORE = '/weeg';
  const SCORE_FILE = 'WEEGFILE.DAT';
  const SCORE_FILE_BYTES = 3120;

  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  // The program's 720 x 400 picture is kept here; the canvas shows it
  // scaled (fit() below).
  const source = document.createElement('canvas');
  source.width = WIDTH;
  source.height = HEIGHT;
  const g = source.getContext('2d', { alpha: false });
  const view = canvas.getContext('2d', { alpha: false });
  const image = g.createImageData(WIDTH, HEIGHT);
  const live = document.getElementById('live');
  const statusLine = document.getElementById('status');
  const restart = document.getElementById('restart');

  // --- The clock: performance.now() from the start, standing still while
  // the tab is hidden and going on from there when it is shown again.
  // With ?clock=HH:MM:SS.hh the page runs in virtual time instead, as the
  // headless host does: time jumps to each wait's end and keys come from a
  // script with their waits (weegTest.script), so a run replays exactly.
  const params = new URLSearchParams(location.search);
  const virtualClock = parseClock(params.get('clock'));
  let virtualNow = 0;
  const startPerf = performance.now();
  let hiddenTotal = 0;
  let hiddenSince = document.hidden ? startPerf : null;
  function nowMs() {
    if (virtualClock !== null) return virtualNow;
    const now = hiddenSince !== null ? hiddenSince : performance.now();
    return now - startPerf - hiddenTotal;
  }
  const startDate = new Date();
  function timeOfDayMs() {
    if (virtualClock !== null) return virtualClock;
    return ((startDate.getHours() * 60 + startDate.getMinutes()) * 60 + startDate.getSeconds()) * 1000 +
      startDate.getMilliseconds();
  }
  function parseClock(text) {
    const m = /^(\d{1,2}):(\d{1,2}):(\d{1,2})(?:\.(\d{1,2}))?$/.exec(text || '');
    if (!m || +m[1] > 23 || +m[2] > 59 || +m[3] > 59) return null;
    const hundredths = m[4] ? (m[4].length === 1 ? +m[4] * 10 : +m[4]) : 0;
    return ((+m[1] * 60 + +m[2]) * 60 + +m[3]) * 1000 + hundredths * 10;
  }
  // Virtual time: scripted keys, each arriving its wait after the last key
  // was taken.
  const script = [];
  let lastTakenMs = 0, scriptGiven = false;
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

  // --- Waits: one at a time (the program is single-threaded).
  let waiter = null;
  let waitTimer = 0, wakes = 0;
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
  function wait(deadline, wakeOnKey, wakeUp) {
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
  // A yield without a timer's minimum delay; held while the tab is hidden.
  const yieldChannel = new MessageChannel();
  yieldChannel.port1.onmessage = () => {
    if (waiter && waiter.yielding && hiddenSince === null) finishWait();
  };
  function yieldOnce(wakeUp) {
    waiter = { deadline: -1, wakeOnKey: false, wakeUp, yielding: true };
    if (hiddenSince === null) yieldChannel.port2.postMessage(0);
  }
  document.addEventListener('visibilitychange', () => {
    if (virtualClock !== null) return;
    if (document.hidden) {
      if (hiddenSince === null) hiddenSince = performance.now();
      clearTimeout(waitTimer);
      waitTimer = 0;
    } else if (hiddenSince !== null) {
      hiddenTotal += performance.now() - hiddenSince;
      hiddenSince = null;
      if (waiter && waiter.yielding) yieldChannel.port2.postMessage(0); else armWait();
      if (blinkDue >= 0) blinkAt(blinkDue);
    }
  });

  // --- Keys: the bytes the PC keyboard gave, extended keys as 0 + scan code.
  const keys = [];
  // The numbers come from the program's own table when the page is built.
  const SCAN = JSON.parse('@WEEG_KEYS_SCAN@');
  const BYTE = JSON.parse('@WEEG_KEYS_BYTE@');
  const EXTENDED = {
    F1: SCAN.F1, F2: SCAN.F2, F3: SCAN.F3, F4: SCAN.F4, F5: SCAN.F5, F6: SCAN.F6, F7: SCAN.F7, F8: SCAN.F8,
    F9: SCAN.F9, F10: SCAN.F10, Home: SCAN.Home, ArrowUp: SCAN.Up, PageUp: SCAN.PgUp, ArrowLeft: SCAN.Left,
    ArrowRight: SCAN.Right, End: SCAN.End, ArrowDown: SCAN.Down, PageDown: SCAN.PgDn, Insert: SCAN.Ins,
    Delete: SCAN.Del,
  };
  const PLAIN = { Enter: BYTE.Enter, Escape: BYTE.Esc, Backspace: BYTE.Backspace, Tab: BYTE.Tab };
  function keyBytes(key) {
    if (key in EXTENDED) return [0, EXTENDED[key]];
    if (key in PLAIN) return [PLAIN[key]];
    const chars = Array.from(key);
    if (chars.length !== 1 || !Module.calledRun) return null;  // the table is in the program
    const code = Module._WebCp437(chars[0].codePointAt(0));
    return code > 0 ? [code] : null;
  }
  const typedLog = [];
  function type(bytes) {
    hideHint();
    wakeAudio();
    typedLog.push(bytes);
    for (const b of bytes) keys.push(b);
    if (waiter && waiter.wakeOnKey && storageReady) finishWait();
  }
  function isControl(target) {
    return target instanceof HTMLElement && target !== canvas && /^(BUTTON|INPUT|A|LABEL)$/.test(target.tagName);
  }
  document.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.metaKey) return;  // the browser's own shortcuts
    if (e.altKey) {
      if (e.code === 'KeyR') {
        e.preventDefault();
        if (Module._WebReadWholeScreen) Module._WebReadWholeScreen();
      }
      return;
    }
    // The page's own buttons keep Enter, Space and Tab.
    if (isControl(e.target) && (e.key === 'Enter' || e.key === ' ' || e.key === 'Tab')) return;
    const bytes = keyBytes(e.key);
    if (!bytes) return;
    e.preventDefault();
    keyStamp = e.timeStamp;
    type(bytes);
  });

  // --- Touch keys below the screen: the keys the program's waits take
  // (web/site/touch-keys.js), typed as if from the keyboard.
  const touchRow = document.getElementById('touch-keys');
  const touchKeys = window.WeegTouchKeys(touchRow, type, () => fit());
  const touchScreen = matchMedia('(any-pointer: coarse)');
  function showTouchKeys() {
    touchRow.hidden = !(touchScreen.matches || new URLSearchParams(location.search).has('touch'));
    fit();
  }
  touchScreen.addEventListener('change', showTouchKeys);

  // --- The canvas: the renderer's pixels, painted once per animation
  // frame, only when something changed.
  let dirtyFirst = HEIGHT, dirtyLast = -1, pixels = 0, frameRequested = false;
  let paints = 0;
  function paint(rgba, firstRow, lastRow) {
    pixels = rgba;
    dirtyFirst = Math.min(dirtyFirst, firstRow);
    dirtyLast = Math.max(dirtyLast, lastRow);
    if (!frameRequested) {
      frameRequested = true;
      requestAnimationFrame(flush);
    }
  }
  function flush() {
    frameRequested = false;
    if (dirtyLast < dirtyFirst) return;
    const from = dirtyFirst * WIDTH * 4, to = (dirtyLast + 1) * WIDTH * 4;
    image.data.set(Module.HEAPU8.subarray(pixels + from, pixels + to), from);
    g.putImageData(image, 0, 0, 0, dirtyFirst, WIDTH, dirtyLast - dirtyFirst + 1);
    show(dirtyFirst, dirtyLast);
    dirtyFirst = HEIGHT;
    dirtyLast = -1;
    ++paints;
    // For the measurements (bench/web_measure.mjs).
    const now = performance.now();
    if (keyStamp) {
      keyLatencies.push(now - keyStamp);
      keyStamp = 0;
    }
    for (const text of window.weegWatchTexts || []) {
      if (!(text in watchHits) && UTF8ToString(Module._WebScreenText()).includes(text)) watchHits[text] = now;
    }
  }
  let keyStamp = 0;
  const watchHits = {};
  const keyLatencies = [];

  // The picture fills the space: at a whole-number scale where that leaves
  // little unused, else as large as fits, made by scaling up by a whole
  // number (each pixel a block, kx by ky) and the browser scaling that down
  // smoothly, which blurs no edge by more than one pixel. The 4:3 look
  // shows the 720 x 400 lines as a monitor of the time did, 4 wide by 3 high.
  const WHOLE_SCALE_ENOUGH = 0.875;  // of the largest scale that fits
  let kx = 1, ky = 1;
  let fourThree = false;
  try {
    fourThree = localStorage.getItem('weeg-look') === '4:3';
  } catch (e) { /* storage refused: the default look */ }
  function placement(width, height) {
    const aspect = fourThree ? 3 / 4 : HEIGHT / WIDTH;
    const s = Math.min(width / WIDTH, height / (WIDTH * aspect));
    const n = Math.floor(s);
    if (!fourThree && n >= 1 && n / s >= WHOLE_SCALE_ENOUGH) {
      return { width: WIDTH * n, height: HEIGHT * n, whole: true };
    }
    return { width: Math.max(1, Math.floor(WIDTH * s)), height: Math.max(1, Math.floor(WIDTH * aspect * s)), whole: false };
  }
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    // A phone held upright: the screen as wide as the phone, the keys below.
    const upright = window.innerHeight > window.innerWidth * 1.2;
    document.body.classList.toggle('upright', upright);
    const w = stage.clientWidth * dpr;
    const h = upright ? window.innerHeight * 0.6 * dpr : stage.clientHeight * dpr;
    const p = placement(w, h);
    const bx = p.whole ? 1 : Math.ceil(p.width / WIDTH), by = p.whole ? 1 : Math.ceil(p.height / HEIGHT);
    canvas.classList.toggle('smooth', !p.whole);
    canvas.style.width = (p.width / dpr) + 'px';
    canvas.style.height = (p.height / dpr) + 'px';
    if (bx !== kx || by !== ky || canvas.width !== WIDTH * bx || canvas.height !== HEIGHT * by) {
      kx = bx;
      ky = by;
      canvas.width = WIDTH * kx;
      canvas.height = HEIGHT * ky;
      if (paints) show(0, HEIGHT - 1);  // before the first, the new canvas's black is the picture
    }
  }
  function show(firstRow, lastRow) {
    view.imageSmoothingEnabled = false;
    const rows = lastRow - firstRow + 1;
    view.drawImage(source, 0, firstRow, WIDTH, rows, 0, firstRow * ky, WIDTH * kx, rows * ky);
  }
  function setLook(four) {
    fourThree = four;
    try {
      localStorage.setItem('weeg-look', four ? '4:3' : 'vga');
    } catch (e) { /* kept for this visit only */ }
    lookButton.setAttribute('aria-pressed', String(four));
    fit();
  }
  const lookButton = document.getElementById('look');
  lookButton.setAttribute('aria-pressed', String(fourThree));
  lookButton.addEventListener('click', (e) => {
    e.currentTarget.blur();
    setLook(!fourThree);
    canvas.focus();
  });
  window.addEventListener('resize', fit);
  g.fillStyle = '#000';
  g.fillRect(0, 0, WIDTH, HEIGHT);

  // Blink and cursor: a timer only while something blinks.
  let blinkTimer = 0, blinkDue = -1;
  function blinkAt(atMs) {
    clearTimeout(blinkTimer);
    blinkTimer = 0;
    blinkDue = atMs;
    if (atMs < 0 || hiddenSince !== null) return;
    blinkTimer = setTimeout(() => {
      blinkTimer = 0;
      blinkDue = -1;
      Module._WebBlinkTick();
    }, Math.max(0, atMs - nowMs()));
  }

  // --- Sound: the speaker's samples, rendered by the program's own square
  // wave a little ahead of the audio clock, played by a worklet (or a
  // script processor where there is none). Browsers allow it only after a
  // key or a touch. The audio runs only while something sounds: resumed by
  // a sound, suspended after a second of silence (an audio context that
  // runs costs its threads a few percent of a core, silent or not).
  // The worklet plays what it gets at once; a script processor asks for its
  // buffers ahead, so the page renders further ahead for it.
  let audio = null, audioStarting = false, pumpTimer = 0, post = null, latencyMs = 80, worklet = false;
  // For the tests: loud, the sounding samples rendered, and loudUntil, the
  // context frame after the last; soundedFrames of them played, lateFrames
  // that reached the player after their time (a busy machine), and how far
  // it has played.
  let suspendTimer = 0, audioSuspended = false, resuming = false;
  const audioStats = { chunks: 0, peak: 0, loud: 0, loudUntil: 0, soundedFrames: 0, lateFrames: 0, playedUntil: 0, suspensions: 0 };
  const PUMP_MS = 20, SILENCE_MS = 1000;
  // At a key or a touch: where a browser allows sound only then, the audio
  // is made (its making stalls the page for tens of ms: not in the middle
  // of a tone) or unlocked while it may be; it is suspended again at once
  // when nothing sounds.
  function wakeAudio() {
    if (!audio) startAudio();
    else if (audio.state === 'suspended' && !audioSuspended) audio.resume();
  }
  function startAudio() {
    if (audio || audioStarting) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    audioStarting = true;
    const ctx = new Context({ latencyHint: 'interactive' });
    ctx.resume();  // within the gesture: some browsers allow it only there
    // From disk the worklet's file cannot be fetched, but its text as a
    // data: address is taken; where a worklet is refused all the same, the
    // script processor plays.
    const ready = ctx.audioWorklet
      ? (embedded ? embedded.then((e) => 'data:text/javascript;charset=utf-8,' + encodeURIComponent(e.worklet))
        : Promise.resolve('audio-worklet.js'))
        .then((url) => ctx.audioWorklet.addModule(url)).then(() => {
          const node = new AudioWorkletNode(ctx, 'weeg-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
          node.connect(ctx.destination);
          node.port.onmessage = (e) => {
            audioStats.soundedFrames = e.data.sounded;
            audioStats.lateFrames = e.data.late;
            audioStats.playedUntil = e.data.playedUntil;
          };
          post = (start, samples) => node.port.postMessage({ start, samples }, [samples.buffer]);
          worklet = true;
        }).catch(() => scriptProcessor(ctx))
      : Promise.resolve().then(() => scriptProcessor(ctx));
    ready.then(() => ctx.resume()).then(() => {
      audio = ctx;
      Module._WebAudioStart(ctx.sampleRate, Math.round(ctx.currentTime * ctx.sampleRate), latencyMs);
      soundChanged();
    }).catch(() => { audioStarting = false; });
  }
  function suspendSoon() {
    if (suspendTimer || audioSuspended) return;
    suspendTimer = setTimeout(() => {
      suspendTimer = 0;
      if (!audio || pumpTimer || !Module._WebAudioIdle()) return;
      Module._WebAudioSuspend();
      audioSuspended = true;
      ++audioStats.suspensions;
      audio.suspend();
    }, SILENCE_MS);
  }
  function resumeAudio() {
    if (resuming) return;
    resuming = true;
    audio.resume().then(() => {
      resuming = false;
      audioSuspended = false;
      Module._WebAudioResume(Math.round(audio.currentTime * audio.sampleRate));
      soundChanged();
    }, () => { resuming = false; });
  }
  function scriptProcessor(ctx) {
    const chunks = [];
    const node = ctx.createScriptProcessor(1024, 0, 1);
    latencyMs = 170;
    // Sounding frames of the chunks in [from, to).
    const loudIn = (from, to) => {
      let n = 0;
      for (const c of chunks) {
        for (let f = Math.max(from, c.start); f < Math.min(to, c.start + c.samples.length); ++f) n += c.samples[f - c.start] !== 0;
      }
      return n;
    };
    node.onaudioprocess = (e) => {
      const out = e.outputBuffer.getChannelData(0);
      const first = Math.round(e.playbackTime * ctx.sampleRate), end = first + out.length;
      // Its buffers' times may leave a gap (a busy machine: those frames
      // come too late) or overlap a little (each frame counts once).
      if (audioStats.playedUntil > 0 && first > audioStats.playedUntil) {
        audioStats.lateFrames += loudIn(audioStats.playedUntil, first);
      }
      out.fill(0);
      while (chunks.length && chunks[0].start + chunks[0].samples.length <= first) chunks.shift();
      for (const c of chunks) {
        if (c.start >= end) break;
        const to = Math.min(end, c.start + c.samples.length);
        for (let f = Math.max(first, c.start); f < to; ++f) out[f - first] = c.samples[f - c.start];
      }
      for (let f = Math.max(first, audioStats.playedUntil); f < end; ++f) if (out[f - first] !== 0) ++audioStats.soundedFrames;
      audioStats.playedUntil = Math.max(audioStats.playedUntil, end);
    };
    node.connect(ctx.destination);
    post = (start, samples) => {
      for (let f = start; f < Math.min(audioStats.playedUntil, start + samples.length); ++f) {
        if (samples[f - start] !== 0) ++audioStats.lateFrames;
      }
      chunks.push({ start, samples });
    };
  }
  function pump() {
    if (!audio) return;
    const n = Module._WebAudioRender(audio.currentTime * audio.sampleRate, nowMs());
    if (n > 0) {
      const at = Module._WebAudioSamples() >> 2;
      const samples = Module.HEAPF32.slice(at, at + n);
      ++audioStats.chunks;
      const start = Module._WebAudioStartFrame();
      samples.forEach((v, i) => {
        audioStats.peak = Math.max(audioStats.peak, Math.abs(v));
        if (v !== 0) {
          ++audioStats.loud;
          audioStats.loudUntil = start + i + 1;
        }
      });
      post(start, samples);
    }
    if (Module._WebAudioIdle()) {
      clearInterval(pumpTimer);
      pumpTimer = 0;
      suspendSoon();
    }
  }
  function soundChanged() {
    clearTimeout(suspendTimer);
    suspendTimer = 0;
    if (!audio) {
      if (!Module._WebAudioIdle()) startAudio();
      return;
    }
    if (audioSuspended) {
      resumeAudio();
      return;
    }
    if (pumpTimer) return;
    pump();
    if (!Module._WebAudioIdle()) pumpTimer = setInterval(pump, PUMP_MS);
  }
  function bell() {
    if (!audio) {
      startAudio();
      return;  // the bell is a hint, not a tone of the program: none while the audio starts
    }
    if (audioSuspended) resumeAudio();
    clearTimeout(suspendTimer);
    suspendTimer = 0;
    setTimeout(suspendSoon, 200);
    const o = audio.createOscillator(), gain = audio.createGain();
    o.type = 'square';
    o.frequency.value = 800;
    gain.gain.value = 0.1;
    o.connect(gain).connect(audio.destination);
    o.start();
    o.stop(audio.currentTime + 0.12);
  }

  // --- Live region: what changed on the screen, each time the program
  // waits for a key.
  let announced = '';
  function announce(text) {
    announced = text;
    live.textContent = text;
  }

  // --- The score list in the browser's storage (IndexedDB through IDBFS):
  // read in before the program starts, and the same lock across tabs for
  // every read-insert-write. The storage takes a tab's whole copy of the
  // files, each file whose time differs from the stored one's, newer or
  // not: so a tab stores back only while it holds the lock, after reading
  // the files in again under it.
  let storageOk = true, storageReady = false, storageLoaded = Promise.resolve();
  let syncing = null, syncAgain = false;
  // Only under the lock.
  function storeBack() {
    if (!storageReady) return storageLoaded.then(storeBack);  // never over the stored list unread
    if (!storageOk) return Promise.resolve();
    if (syncing) {
      syncAgain = true;
      return syncing;
    }
    syncing = new Promise((resolve) => FS.syncfs(false, (err) => {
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
  function readIn() {
    return storageLoaded
      .then(() => (storageOk ? syncing : null))
      .then(() => (storageOk ? new Promise((resolve) => FS.syncfs(true, () => resolve())) : null));
  }
  // What another tab stored is read in here too, so that the list this tab
  // shows is the one on record, as a file on disk would be.
  const otherTabs = typeof BroadcastChannel === 'function' ? new BroadcastChannel('weeg-score-list') : null;
  const broadcasts = { told: 0, heard: 0 };  // for the tests
  if (otherTabs) otherTabs.onmessage = () => withLock(() => readIn()).then(() => ++broadcasts.heard);
  // Runs task (returning a promise) holding the score list's lock. With
  // waitMs, gives up (rejects with LockBusy) when another tab has not let
  // go of it by then.
  const LockBusy = 'busy';
  function withLock(task, waitMs) {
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
  // The class server's list, when signed in (klas.js): fetched into place
  // once the lock is held, sent once the game has written it.
  const klas = (hook) => () => (window.weegKlas ? window.weegKlas[hook]() : undefined);
  function lockFiles(waitMs, wakeUp) {
    withLock(() => new Promise((release) => {
      releaseLock = release;
      readIn().then(klas('scoresTaken')).then(() => wakeUp(1));
    }), waitMs).catch(() => wakeUp(0));
  }
  function unlockFiles(wakeUp) {
    Promise.resolve().then(klas('scoresWritten')).then(storeBack).then(() => {
      const release = releaseLock;
      releaseLock = null;
      if (release) release();
      wakeUp();
    });
  }
  function scoreFileName() {
    try {
      const names = FS.readdir(STORE).filter((n) => n.toUpperCase() === SCORE_FILE);
      if (names.includes(SCORE_FILE)) return SCORE_FILE;
      names.sort();
      return names.length ? names[0] : null;
    } catch (e) {
      return null;
    }
  }
  function note(text) {
    statusLine.textContent = text;
  }
  // The files and the program's checks are there once its runtime is.
  let runtimeIsReady;
  const runtimeReady = new Promise((ready) => { runtimeIsReady = ready; });
  // The teacher's buttons wait for the lock as long as the program does.
  const PAGE_LOCK_WAIT_MS = 10000;
  const listBusy = (e) => {
    if (e !== LockBusy) throw e;
    note('De scorelijst is bezet in een ander tabblad. Probeer het zo nog eens.');
  };
  document.getElementById('download').addEventListener('click', (e) => {
    e.currentTarget.blur();
    runtimeReady.then(() => withLock(() => readIn().then(() => {
      const name = scoreFileName();
      if (!name) {
        note('Er is nog geen scorelijst: speel eerst een spel Zakreken.');
        return;
      }
      const bytes = FS.readFile(STORE + '/' + name);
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
  // A list loaded from a file: taken only when the game can read it.
  function loadScoreList(bytes) {
    const problem = scoreFileProblem(bytes);
    if (problem) {
      note(problem);
      return Promise.resolve(false);
    }
    return withLock(() => readIn().then(() => {
      FS.writeFile(STORE + '/' + (scoreFileName() || SCORE_FILE), bytes);
      return storeBack();
    }), PAGE_LOCK_WAIT_MS).then(() => {
      note('De scorelijst is geladen.');
      return true;
    }, (e) => {
      listBusy(e);
      return false;
    });
  }
  function scoreFileProblem(bytes) {
    const at = Module._malloc(Math.max(1, bytes.length));
    Module.HEAPU8.set(bytes, at);
    const problem = UTF8ToString(Module._WebScoreFileProblem(at, bytes.length));
    Module._free(at);
    return problem;
  }

  // --- Leaving the page in the middle of an exercise or a game (Back on a
  // Chromebook sits where F1 is on a PC) asks first.
  let busy = false;
  function running(on) {
    busy = on;
  }
  window.addEventListener('beforeunload', (e) => {
    if (!busy || endStatus !== null) return;
    e.preventDefault();
    e.returnValue = '';
  });

  // --- Help behind "?", and a hint at the first key wait.
  const help = document.getElementById('help');
  const helpButton = document.getElementById('help-button');
  function showHelp(open) {
    help.hidden = !open;
    helpButton.setAttribute('aria-expanded', String(open));
    if (open) help.focus(); else canvas.focus();
    fit();
  }
  helpButton.addEventListener('click', (e) => {
    e.currentTarget.blur();
    showHelp(help.hidden);
  });
  document.getElementById('help-close').addEventListener('click', () => showHelp(false));
  help.addEventListener('keydown', (e) => {
    e.stopPropagation();  // the program's keys stay the program's
    if (e.key === 'Escape') showHelp(false);
  });
  const hint = document.getElementById('hint');
  let hinted = false;
  function showHint() {
    if (hinted) return;
    hinted = true;
    hint.textContent = touchRow.hidden
      ? 'Geen F-toetsen? Typ ; voor F1 en < voor F2. Uitleg: ?'
      : 'Tik op de toetsen onder het scherm. Uitleg: ?';
    hint.hidden = false;
  }
  function hideHint() {
    hint.hidden = true;
  }

  // --- The end: the black screen, and a button to start again.
  let endStatus = null;
  function ended(status, message) {
    endStatus = status;
    busy = false;
    if (message) note(message);
    restart.hidden = false;
    restart.focus();
  }
  restart.addEventListener('click', () => location.reload());

  // --- Opened from a folder on disk (file://, e.g. from a USB stick): the
  // browser fetches no file there, weeg.wasm included, but it runs scripts;
  // weeg-usb.js brings the program (and the speaker's worklet) as one.
  const embedded = /^https?:$/.test(location.protocol) ? null : new Promise((loaded, failed) => {
    const tag = document.createElement('script');
    tag.src = 'weeg-usb.js';
    tag.onload = () => (window.weegEmbedded ? loaded(window.weegEmbedded) : failed());
    tag.onerror = failed;
    document.head.appendChild(tag);
  });
  function instantiateEmbedded(imports, receive) {
    embedded.then((e) => {
      const text = atob(e.wasm);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      return WebAssembly.instantiate(bytes, imports);
    }).then((result) => receive(result.instance, result.module), () => {
      note('WEEG kan zo niet starten: het bestand weeg-usb.js ontbreekt of is beschadigd. ' +
        'Kopieer de hele map opnieuw, of zet hem op een webserver.');
    });
    return {};  // the program's exports come later, through receive
  }

  function instantiateCompiled(imports, receive) {
    compiled.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
      .catch(() => WebAssembly.instantiateStreaming(fetch('weeg.wasm', { credentials: 'same-origin' }), imports)
        .catch(() => fetch('weeg.wasm', { credentials: 'same-origin' }).then((r) => r.arrayBuffer())
          .then((bytes) => WebAssembly.instantiate(bytes, imports)))
        .then((result) => receive(result.instance, result.module)));
    return {};  // the program's exports come later, through receive
  }

  // --- Start: storage first, then the program.
  window.Module = {
    instantiateWasm: embedded ? instantiateEmbedded : compiled ? instantiateCompiled : undefined,
    arguments: program === 'weegcln' ? ['weegcln'] : [],
    weegPage: {
      nowMs, timeOfDayMs, wait, yieldOnce, paint, blinkAt, soundChanged, bell, announce, ended,
      lockFiles, unlockFiles, offerKeys: (bits, typing) => {
        touchKeys.offer(bits, typing);
        showHint();
      },
      running,
      keyCount: () => {
        if (virtualClock !== null) arrive();
        return storageReady ? keys.length : 0;
      },
      takeKey: () => {
        lastTakenMs = nowMs();
        return keys.length ? keys.shift() : 0;
      },
    },
    preRun: [() => {
      FS.mkdir(STORE);
      try {
        FS.mount(IDBFS, {}, STORE);
      } catch (e) {
        storageOk = false;
      }
      FS.chdir(STORE);
      // The program replaces the list by renaming a complete new file over
      // it (stored back when it lets go of the lock). A new list made within
      // the millisecond of the one it replaces still gets another time, or
      // the storage would not take it.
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
      // The program starts at once and reads no file before a key: keys wait
      // in the queue until the stored list is in. A replay in virtual time
      // starts with its script (weegTest.script), the list in place.
      if (virtualClock !== null) addRunDependency('weeg-script');
      if (!storageOk) {
        storageReady = true;
        return;
      }
      if (virtualClock !== null) addRunDependency('weeg-storage');
      storageLoaded = new Promise((loaded) => FS.syncfs(true, (err) => {
        if (err) {
          storageOk = false;
          note('De browser bewaart hier niets: de scorelijst blijft alleen tot de pagina sluit.');
        }
        storageReady = true;
        loaded();
        if (virtualClock !== null) removeRunDependency('weeg-storage');
        if (waiter && waiter.wakeOnKey && keys.length) finishWait();
      }));
    }],
    onRuntimeInitialized: () => {
      performance.mark('weeg-runtime-ready');  // for the start-up measurement
      runtimeIsReady();
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };

  showTouchKeys();
  fit();
  canvas.focus();
  if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
    window.addEventListener('load', () => navigator.serviceWorker.register('sw.js').catch(() => {}));
  }

  // For the class server's side (klas.js): the list under the same lock.
  window.weegScoreStore = { withLock, readIn, storeBack, fileName: scoreFileName, folder: STORE };

  // --- For the browser tests and the benchmarks.
  window.weegTest = {
    screen() {
      if (!Module.calledRun) return null;
      const at = Module._WebVideo();
      if (!at) return null;
      const video = Module.HEAPU8.slice(at, at + 4000);
      const text = UTF8ToString(Module._WebScreenText()).split('\n').slice(0, 25);
      const attrs = [];
      for (let row = 0; row < 25; ++row) {
        const line = [];
        for (let col = 0; col < 80; ++col) line.push(video[(row * 80 + col) * 2 + 1]);
        attrs.push(line);
      }
      return { text, attrs, cursor: [Module._WebCursor(0), Module._WebCursor(1), Module._WebCursor(2) === 1] };
    },
    live: () => live.textContent,
    announced: () => announced,
    ended: () => endStatus,
    paints: () => paints,
    // Measurements: ms from each key event to the frame that painted it, and
    // when a frame first showed each of window.weegWatchTexts (performance.now()).
    keyLatencies: () => keyLatencies.slice(),
    typed: () => typedLog.slice(),
    watchHits: () => Object.assign({}, watchHits),
    pixel(x, y) {
      return Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
    },
    loadScoreList: (bytes) => loadScoreList(Uint8Array.from(bytes)),
    storedScoreList() {
      return withLock(() => readIn().then(() => {
        const name = scoreFileName();
        return name ? Array.from(FS.readFile(STORE + '/' + name)) : null;
      }));
    },
    // The list as this tab has it now, without reading storage again.
    viewScoreList() {
      const name = scoreFileName();
      return name ? Array.from(FS.readFile(STORE + '/' + name)) : null;
    },
    status: () => statusLine.textContent,
    // The program waits for a key and has none (nor any left in a script):
    // it has done all it will do until the test types.
    waitsForKey: () => waiter !== null && waiter.wakeOnKey && waiter.deadline < 0 && !keys.length && !script.length,
    // When the program next wakes by itself (its time), -1 for a key or a yield.
    waitDeadline: () => (waiter ? waiter.deadline : -1),
    painted: () => !frameRequested,
    wakes: () => wakes,
    // Saves told to the other tabs, and other tabs' saves read in.
    broadcasts: () => Object.assign({}, broadcasts),
    running: () => busy,
    hint: () => (hint.hidden ? '' : hint.textContent),
    // How the picture is shown: css size, backing size.
    placement: () => ({ css: [canvas.clientWidth, canvas.clientHeight], backing: [canvas.width, canvas.height], smooth: canvas.classList.contains('smooth') }),
    setLook,
    // The touch keys shown: [label, bytes] each; what the program offered.
    touchKeys: () => touchKeys.shown(),
    offeredKeys: () => touchKeys.offered(),
    audio: () => Object.assign({ running: audio !== null && audio.state === 'running', created: audio !== null, worklet,
      rendering: pumpTimer !== 0 }, audioStats),
    // Whether the page runs in virtual time (a valid ?clock=).
    virtualTime: virtualClock !== null,
    // Virtual time only: keys as [waitMs, [bytes]], each arriving its wait
    // after the key before it was taken.
    script(entries) {
      for (const e of entries) script.push(e);
      if (!scriptGiven) {
        scriptGiven = true;
        removeRunDependency('weeg-script');
      }
      if (waiter && waiter.wakeOnKey && !waiter.yielding) {
        const w = waiter;
        waiter = null;
        virtualWait(-1, true, w.wakeUp);
      }
    },
    scriptLeft: () => script.length,
    storageReady: () => storageReady,
    nowMs,
  };
})();
