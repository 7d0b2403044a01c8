// The speaker: its samples rendered by the program's own square wave a
// little ahead of the audio clock, played by a worklet (or a script
// processor where there is none). Browsers allow it only after a key or a
// touch. The audio runs only while something sounds: resumed by a sound,
// suspended after a second of silence (an audio context that runs costs its
// threads a few percent of a core, silent or not).
import { Module, embedded } from './bridge.js';
import { nowMs } from './waits.js';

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
export function wakeAudio() {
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
    ? (embedded() ? embedded().then((e) => 'data:text/javascript;charset=utf-8,' + encodeURIComponent(e.worklet))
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
export function soundChanged() {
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
export function bell() {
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

// For the tests.
export const audioState = () => Object.assign({ running: audio !== null && audio.state === 'running', created: audio !== null,
  worklet, rendering: pumpTimer !== 0 }, audioStats);
