// The canvas: the renderer's pixels, painted once per animation frame, only
// when something changed; the picture fitted to the space; the 4:3 look;
// the blink and the cursor.
import { HEIGHT, Module, WIDTH, painter, screenText } from './bridge.js';
import { takeKeyStamp } from './keys.js';
import * as waits from './waits.js';

// The picture fills the space: at a whole-number scale where that leaves
// little unused, else as large as fits, made by scaling up by a whole
// number (each pixel a block) and the browser scaling that down smoothly,
// which blurs no edge by more than one pixel. The 4:3 look shows the
// 720 x 400 lines as a monitor of the time did, 4 wide by 3 high.
const WHOLE_SCALE_ENOUGH = 0.875;  // of the largest scale that fits
// The picture's size in device pixels in a space width x height, and
// whether that is a whole-number scale.
export function placement(width, height, fourThree) {
  const aspect = fourThree ? 3 / 4 : HEIGHT / WIDTH;
  const s = Math.min(width / WIDTH, height / (WIDTH * aspect));
  const n = Math.floor(s);
  if (!fourThree && n >= 1 && n / s >= WHOLE_SCALE_ENOUGH) {
    return { width: WIDTH * n, height: HEIGHT * n, whole: true };
  }
  return { width: Math.max(1, Math.floor(WIDTH * s)), height: Math.max(1, Math.floor(WIDTH * aspect * s)), whole: false };
}

let canvas = null, stage = null, view = null, g = null, source = null, lookButton = null;
// A phone held upright shows the whole screen at about 5 px a letter: below
// the keys, in the half that was empty, a band of 40 columns and 10 rows
// around the cursor at twice that.
const BAND_COLS = 40, BAND_ROWS = 10, CELL_W = 9, CELL_H = 16;
let zoom = null, zoomView = null;
const band = { x: 0, y: 0, w: BAND_COLS * CELL_W, h: BAND_ROWS * CELL_H };
let kx = 1, ky = 1, fourThree = false;
let pictures = null;
const watchHits = {};
const keyLatencies = [];
let watchTexts = [];

function show(firstRow, lastRow) {
  view.imageSmoothingEnabled = false;
  const rows = lastRow - firstRow + 1;
  view.drawImage(source, 0, firstRow, WIDTH, rows, 0, firstRow * ky, WIDTH * kx, rows * ky);
  showBand();
}
// The band follows the cursor where it is shown; where it is hidden (a
// menu, a page) the band stays where it was.
function showBand() {
  if (!zoomView || !document.body.classList.contains('upright')) return;
  if (Module._WebCursor && Module._WebCursor(2)) {
    const clamp = (v, most) => Math.max(0, Math.min(most, v));
    band.x = clamp((Module._WebCursor(0) - 1 - BAND_COLS / 2) * CELL_W, WIDTH - band.w);
    band.y = clamp((Module._WebCursor(1) - 1 - BAND_ROWS / 2) * CELL_H, HEIGHT - band.h);
  }
  zoomView.imageSmoothingEnabled = true;
  zoomView.imageSmoothingQuality = 'high';
  zoomView.drawImage(source, band.x, band.y, band.w, band.h, 0, 0, zoom.width, zoom.height);
}
// For the measurements (bench/web_measure.mjs): each key's way to the
// frame that painted it, and when a frame first showed each watched text.
function shown(firstRow, lastRow) {
  show(firstRow, lastRow);
  const now = performance.now();
  const stamp = takeKeyStamp();
  if (stamp) keyLatencies.push(now - stamp);
  for (const t of watchTexts) {
    if (!(t in watchHits) && screenText().includes(t)) watchHits[t] = now;
  }
}

export function fit() {
  const dpr = window.devicePixelRatio || 1;
  // A phone held upright: the screen as wide as the phone, the keys below.
  const upright = window.innerHeight > window.innerWidth * 1.2;
  document.body.classList.toggle('upright', upright);
  if (zoom) {
    const width = Math.floor(window.innerWidth);
    zoom.style.width = width + 'px';
    zoom.style.height = Math.floor(width * band.h / band.w) + 'px';
    zoom.width = Math.floor(width * dpr);
    zoom.height = Math.floor(width * band.h / band.w * dpr);
    showBand();
  }
  const w = stage.clientWidth * dpr;
  const h = upright ? window.innerHeight * 0.6 * dpr : stage.clientHeight * dpr;
  const p = placement(w, h, fourThree);
  const bx = p.whole ? 1 : Math.ceil(p.width / WIDTH), by = p.whole ? 1 : Math.ceil(p.height / HEIGHT);
  canvas.classList.toggle('smooth', !p.whole);
  canvas.style.width = (p.width / dpr) + 'px';
  canvas.style.height = (p.height / dpr) + 'px';
  if (bx !== kx || by !== ky || canvas.width !== WIDTH * bx || canvas.height !== HEIGHT * by) {
    kx = bx;
    ky = by;
    canvas.width = WIDTH * kx;
    canvas.height = HEIGHT * ky;
    if (pictures.paints()) show(0, HEIGHT - 1);  // before the first, the new canvas's black is the picture
  }
}

export function setLook(four) {
  fourThree = four;
  try {
    localStorage.setItem('weeg-look', four ? '4:3' : 'vga');
  } catch (e) { /* kept for this visit only */ }
  lookButton.setAttribute('aria-pressed', String(four));
  fit();
}

// Blink and cursor: a timer only while something blinks.
let blinkTimer = 0, blinkDue = -1;
export function blinkAt(atMs) {
  clearTimeout(blinkTimer);
  blinkTimer = 0;
  blinkDue = atMs;
  if (atMs < 0 || waits.hidden()) return;
  blinkTimer = setTimeout(() => {
    blinkTimer = 0;
    blinkDue = -1;
    Module._WebBlinkTick();
  }, Math.max(0, atMs - waits.nowMs()));
}

// texts: those whose first showing is timed (the benchmarks' own).
export function setUp(texts) {
  watchTexts = texts || [];
  canvas = document.getElementById('screen');
  stage = document.getElementById('stage');
  // The program's 720 x 400 picture is kept here; the canvas shows it scaled.
  source = document.createElement('canvas');
  source.width = WIDTH;
  source.height = HEIGHT;
  g = source.getContext('2d', { alpha: false });
  view = canvas.getContext('2d', { alpha: false });
  // Read out from the screen itself: the band is for the eye only.
  zoom = document.createElement('canvas');
  zoom.id = 'zoom';
  zoom.className = 'zoom';
  zoom.setAttribute('aria-hidden', 'true');
  document.body.insertBefore(zoom, document.getElementById('bar'));
  zoomView = zoom.getContext('2d', { alpha: false });
  pictures = painter(g, shown);
  try {
    fourThree = localStorage.getItem('weeg-look') === '4:3';
  } catch (e) { /* storage refused: the default look */ }
  lookButton = document.getElementById('look');
  lookButton.setAttribute('aria-pressed', String(fourThree));
  lookButton.addEventListener('click', (e) => {
    e.currentTarget.blur();
    setLook(!fourThree);
    canvas.focus();
  });
  window.addEventListener('resize', fit);
  g.fillStyle = '#000';
  g.fillRect(0, 0, WIDTH, HEIGHT);
  waits.onShown(() => {
    if (blinkDue >= 0) blinkAt(blinkDue);
  });
}

export const paint = (rgba, firstRow, lastRow) => pictures.paint(rgba, firstRow, lastRow);
export const paints = () => pictures.paints();
export const painted = () => pictures.painted();
export const pixel = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
// How the picture is shown: css size, backing size.
export const shownAs = () => ({ css: [canvas.clientWidth, canvas.clientHeight], backing: [canvas.width, canvas.height],
  smooth: canvas.classList.contains('smooth') });
// The band's part of the screen (its pixels) and its place on the page.
export const zoomed = () => ({ band: { ...band }, box: zoom.getBoundingClientRect().toJSON(),
  shown: zoom.offsetParent !== null });
export const latencies = () => keyLatencies.slice();
export const hits = () => Object.assign({}, watchHits);
