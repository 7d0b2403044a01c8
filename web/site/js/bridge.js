// The one bridge between a page and the program (weeg.wasm): the runtime's
// Module, the calls the program makes into its page, how the program's code
// is fetched, and the helpers that carry bytes and texts across. The pupil's
// page and the teacher's watch view both start the program through here.

// Every call the program makes into its page (platform/host/web/web_bridge.js
// calls Module.weegPage.NAME): a page that lacks one does not start.
export const HOST_CALLS = ['nowMs', 'timeOfDayMs', 'wait', 'yieldOnce', 'keyCount', 'takeKey', 'paint', 'blinkAt',
  'soundChanged', 'bell', 'announce', 'offerKeys', 'running', 'ended', 'lockFiles', 'unlockFiles'];

// The runtime (emscripten's weeg.js) reads its settings from a global named
// Module and puts the program's exports and its files on that same object.
// This is the one object; the modules take it from here.
export const Module = {
  preRun: [],
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};

// host: the page's side of HOST_CALLS; script: where weeg.js is.
export function startProgram({ script, args, host, instantiateWasm, onReady }) {
  const missing = HOST_CALLS.filter((name) => typeof host[name] !== 'function');
  if (missing.length) throw new Error(`the page lacks the program's calls ${missing.join(', ')}`);
  Object.assign(Module, { arguments: args, weegPage: host, instantiateWasm, onRuntimeInitialized: onReady });
  globalThis.Module = Module;
  const tag = document.createElement('script');
  tag.src = script;
  document.body.appendChild(tag);
}

// The program's journal lines, for whoever keeps them (the class server's side).
export function onJournalLine(take) {
  Module.weegJournalLine = take;
}

export const ready = () => Module.calledRun === true;
export const text = (at) => Module.UTF8ToString(at);
// bytes copied into the program's memory for the length of use(at, length).
export function withBytes(bytes, use) {
  const at = Module._malloc(Math.max(1, bytes.length));
  Module.HEAPU8.set(bytes, at);
  try {
    return use(at, bytes.length);
  } finally {
    Module._free(at);
  }
}
// '' when the game can read the score list, else why not (in Dutch).
export const scoreFileProblem = (bytes) => withBytes(bytes, (at, n) => text(Module._WebScoreFileProblem(at, n)));
export const screenText = () => text(Module._WebScreenText());

// --- The program's code. Served, it is compiled from the first moment
// (the page preloads it) while weeg.js still loads. Opened from a folder on
// disk (file://, e.g. a USB stick) the browser fetches no file, weeg.wasm
// included, but it runs scripts: weeg-usb.js brings the program and the
// speaker's worklet as one (web/embed.mjs makes it).
const served = typeof location === 'object' && /^https?:$/.test(location.protocol);
let embeddedCopy = null;
// The embedded copy, or null when served.
export function embedded() {
  if (served) return null;
  if (!embeddedCopy) {
    embeddedCopy = new Promise((loaded, failed) => {
      const tag = document.createElement('script');
      tag.src = 'weeg-usb.js';
      tag.addEventListener('weeg-embedded', (e) => loaded(e.detail));
      tag.onload = () => failed(new Error('weeg-usb.js brought no program'));
      tag.onerror = failed;
      document.head.appendChild(tag);
    });
  }
  return embeddedCopy;
}

// The runtime's instantiateWasm for the page's program (undefined: the
// runtime's own way), and a word to the pupil when there is no program.
export function instantiator(wasm, cannotStart) {
  if (!served) {
    return (imports, receive) => {
      embedded().then((e) => {
        const bytes = Uint8Array.from(atob(e.wasm), (c) => c.charCodeAt(0));
        return WebAssembly.instantiate(bytes, imports);
      }).then((result) => receive(result.instance, result.module), cannotStart);
      return {};  // the program's exports come later, through receive
    };
  }
  if (typeof WebAssembly.compileStreaming !== 'function') return undefined;
  const fetchCode = () => fetch(wasm, { credentials: 'same-origin' });
  const compiled = WebAssembly.compileStreaming(fetchCode());
  compiled.catch(() => {});  // weeg.js's own way is tried then
  return (imports, receive) => {
    compiled.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
      .catch(() => WebAssembly.instantiateStreaming(fetchCode(), imports)
        .catch(() => fetchCode().then((r) => r.arrayBuffer()).then((bytes) => WebAssembly.instantiate(bytes, imports)))
        .then((result) => receive(result.instance, result.module)));
    return {};
  };
}

// --- The program's picture (720 x 400, RGBA in its memory) onto a 2D
// context: the changed rows, once per animation frame.
export const WIDTH = 720, HEIGHT = 400;
export function painter(g, shown) {
  const image = g.createImageData(WIDTH, HEIGHT);
  let pixels = 0, dirtyFirst = HEIGHT, dirtyLast = -1, frameRequested = false, paints = 0;
  function flush() {
    frameRequested = false;
    if (dirtyLast < dirtyFirst) return;
    const from = dirtyFirst * WIDTH * 4, to = (dirtyLast + 1) * WIDTH * 4;
    image.data.set(Module.HEAPU8.subarray(pixels + from, pixels + to), from);
    g.putImageData(image, 0, 0, 0, dirtyFirst, WIDTH, dirtyLast - dirtyFirst + 1);
    const first = dirtyFirst, last = dirtyLast;
    dirtyFirst = HEIGHT;
    dirtyLast = -1;
    ++paints;
    if (shown) shown(first, last);
  }
  return {
    paint(rgba, firstRow, lastRow) {
      pixels = rgba;
      dirtyFirst = Math.min(dirtyFirst, firstRow);
      dirtyLast = Math.max(dirtyLast, lastRow);
      if (!frameRequested) {
        frameRequested = true;
        requestAnimationFrame(flush);
      }
    },
    paints: () => paints,
    painted: () => !frameRequested,
  };
}
