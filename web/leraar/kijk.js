// Watching a pupil's screen: the program itself (weeg.wasm, run with
// --watch) replays the pupil's journal on this canvas. Live (meekijken) the
// lines come from the server's event stream as the pupil types; a past
// session comes whole, with pause, a speed from 1x to 16x, a position bar
// and "volgende fout", the next wrong step.
//
// The test hook: window.weegWatchTest (read by server/tests/).
import { HEIGHT, Module, WIDTH, painter, ready as programReady, screenText, startProgram, withBytes }
  from '/js/bridge.js';

const watch = document.getElementById('watch');
if (watch) watchPupil(watch);

function watchPupil(watch) {
  const live = watch.dataset.mode === 'live';
  const canvas = document.getElementById('screen');
  const status = document.getElementById('watch-status');
  const g = canvas.getContext('2d', { alpha: false });
  g.fillStyle = '#000';
  g.fillRect(0, 0, WIDTH, HEIGHT);

  // --- The clock and the waits the program makes.
  const start = performance.now();
  const nowMs = () => performance.now() - start;
  let waitTimer = 0;
  const yieldChannel = new MessageChannel();
  let yielded = null;
  yieldChannel.port1.onmessage = () => { const w = yielded; yielded = null; if (w) w(); };

  // --- The canvas, whole above the fold with what goes under it (the status,
  // the controls): at a whole-number scale where that leaves little of the
  // room unused, else as large as fits.
  const pictures = painter(g);
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    let below = 0;
    for (const e of watch.children) if (e !== canvas) below += e.getBoundingClientRect().height + 10;
    const top = canvas.getBoundingClientRect().top + window.scrollY;
    const room = (watch.clientWidth || window.innerWidth - 48) * dpr;
    const high = Math.max(HEIGHT / 2, window.innerHeight - top - below - 8) * dpr;
    const fits = Math.min(room / WIDTH, high / HEIGHT);
    const whole = Math.floor(fits);
    const scale = whole >= 1 && whole / fits >= 0.85 ? whole : fits;
    canvas.style.width = (WIDTH * scale / dpr) + 'px';
    canvas.style.height = (HEIGHT * scale / dpr) + 'px';
  }
  window.addEventListener('resize', fit);
  fit();

  // --- Lines into the program.
  let ready = false;
  const queued = [];
  function give(text, end) {
    if (!ready) {
      queued.push([text, end]);
      return;
    }
    withBytes(new TextEncoder().encode(text + '\0'), (at) => Module._WebWatchLines(at, end ? 1 : 0));
  }

  // A session watched again waits at its start: playing on by itself, it
  // would be past the first faults before the teacher looks.
  let paused = !live, speed = 1, ended = false;
  // Where the last jump asked to go, until the replay is there: clicks
  // made meanwhile go on from it, not from where the replay still is.
  let seeking = null;
  function control(seekMs) {
    if (seekMs !== undefined) seeking = seekMs;
    if (ready) Module._WebWatchControl(paused ? 1 : 0, speed, seekMs === undefined ? -1 : seekMs);
  }

  // The program tells when the journal has been replayed to its end.
  Module.weegWatch = {
    ended() {
      ended = true;
      status.textContent = live ? 'De sessie is afgesloten.' : 'Einde van de opname.';
    },
  };
  let blink = 0;
  startProgram({
    script: '/weeg.js',
    args: ['--watch', live ? 'live' : 'replay'],
    host: {
      nowMs,
      timeOfDayMs: () => 0,
      wait(deadline, wakeOnKey, wakeUp) {
        clearTimeout(waitTimer);
        waitTimer = setTimeout(wakeUp, deadline < 0 ? 1000 : Math.max(0, deadline - nowMs()));
      },
      yieldOnce(wakeUp) {
        yielded = wakeUp;
        yieldChannel.port2.postMessage(0);
      },
      paint: pictures.paint,
      blinkAt(atMs) {
        clearTimeout(blink);
        if (atMs >= 0) blink = setTimeout(() => Module._WebBlinkTick(), Math.max(0, atMs - nowMs()));
      },
      // The teacher's page plays no sound: a projector in a class should not beep.
      soundChanged() {},
      bell() {},
      announce() {},
      ended() {},
      // The program asks with its wait and wants 1: held (a replay shares no files).
      lockFiles: (waitMs, wakeUp) => wakeUp(1),
      unlockFiles: (wakeUp) => wakeUp(),
      keyCount: () => 0,
      takeKey: () => 0,
      offerKeys() {},
      running() {},
    },
    onReady() {
      ready = true;
      for (const [text, end] of queued.splice(0)) give(text, end);
      control(seeking === null ? undefined : seeking);
    },
  });
  function minutes(ms) {
    const s = Math.floor(ms / 1000);
    return `${Math.floor(s / 60)} min ${s % 60} s`;
  }

  if (live) {
    // Lines from the stream, each once, in order (a reconnect sends all again).
    let next = 1;
    const source = new EventSource(watch.dataset.journal);
    source.addEventListener('lines', (e) => {
      const batch = JSON.parse(e.data);
      const skip = next - batch.first;
      if (skip < 0) {
        location.reload();  // a gap: start again from the whole journal
        return;
      }
      const fresh = batch.lines.slice(skip);
      if (!fresh.length) return;
      next += fresh.length;
      give(fresh.join('\n') + '\n', false);
      status.textContent = `Je kijkt mee (${next - 1} regels).`;
    });
    source.addEventListener('error', () => { status.textContent = 'De verbinding is weg; opnieuw verbinden…'; });
  } else {
    const pause = document.getElementById('pause');
    const speedSelect = document.getElementById('speed');
    const position = document.getElementById('position');
    const clock = document.getElementById('clock');
    const nextWrong = document.getElementById('next-wrong');
    let wrong = [], lengthMs = 0, dragging = false;
    function setPaused(p) {
      paused = p;
      if (!p) seeking = null;
      pause.setAttribute('aria-pressed', p ? 'true' : 'false');
      pause.textContent = p ? 'Verder' : 'Pauze';
      control();
    }
    pause.addEventListener('click', () => setPaused(!paused));
    speedSelect.addEventListener('change', () => {
      speed = Number(speedSelect.value);
      control();
    });
    position.addEventListener('input', () => {
      dragging = true;
      clock.textContent = minutes(Number(position.value));
    });
    position.addEventListener('change', () => {
      dragging = false;
      ended = false;
      control(Number(position.value));
    });
    nextWrong.addEventListener('click', () => {
      const at = ready ? Module._WebWatchPosition() : 0;
      const here = seeking === null ? at : seeking;
      const w = wrong.find((x) => x.at > here + 1);
      if (!w) {
        status.textContent = 'Geen fout meer na dit moment.';
        return;
      }
      ended = false;
      setPaused(true);
      control(w.at);
      status.textContent = `Fout op ${minutes(w.at)}: ${w.text}`;
    });
    document.addEventListener('keydown', (e) => {
      if (e.key === ' ' && (e.target === canvas || e.target === document.body)) {
        e.preventDefault();
        setPaused(!paused);
      }
    });
    setInterval(() => {
      if (!ready || dragging) return;
      const at = Module._WebWatchPosition();
      if (seeking !== null && at === seeking) seeking = null;
      position.value = String(at);
      const text = minutes(at);
      clock.textContent = `${text} van ${minutes(lengthMs)}`;
      position.setAttribute('aria-valuetext', text);
    }, 200);
    fetch(watch.dataset.journal, { credentials: 'same-origin' }).then((r) => r.json()).then((s) => {
      wrong = s.wrong;
      lengthMs = s.lengthMs;
      position.max = String(Math.max(lengthMs, 1));
      nextWrong.disabled = wrong.length === 0;
      status.textContent = wrong.length === 0 ? 'In deze sessie is geen stap fout.'
        : `${wrong.length} foute stappen; "Volgende fout" springt naar de volgende.`;
      give(s.lines.join('\n') + '\n', true);
    }, () => { status.textContent = 'De sessie kon niet worden geladen.'; });
    window.weegWatchTest = { wrong: () => wrong, ended: () => ended };
  }

  // For the browser tests: the screen as the program has it, and the canvas.
  window.weegWatchTest = Object.assign(window.weegWatchTest || {}, {
    position: () => (ready ? Module._WebWatchPosition() : -1),
    screen: () => (ready && programReady() && Module._WebVideo() ? screenText() : null),
    paints: pictures.paints,
    pixels: () => Array.from(g.getImageData(0, 0, WIDTH, HEIGHT).data),
  });
}
