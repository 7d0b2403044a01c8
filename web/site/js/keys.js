// The keyboard: each key the bytes the PC keyboard gave for it, typed into
// the program's queue (waits.js). The touch keys type through here too.
import { Module } from './bridge.js';
import { BYTE, SCAN } from './keycodes.js';
import * as waits from './waits.js';

const EXTENDED = {
  F1: SCAN.F1, F2: SCAN.F2, F3: SCAN.F3, F4: SCAN.F4, F5: SCAN.F5, F6: SCAN.F6, F7: SCAN.F7, F8: SCAN.F8,
  F9: SCAN.F9, F10: SCAN.F10, Home: SCAN.Home, ArrowUp: SCAN.Up, PageUp: SCAN.PgUp, ArrowLeft: SCAN.Left,
  ArrowRight: SCAN.Right, End: SCAN.End, ArrowDown: SCAN.Down, PageDown: SCAN.PgDn, Insert: SCAN.Ins,
  Delete: SCAN.Del,
};
const PLAIN = { Enter: BYTE.Enter, Escape: BYTE.Esc, Backspace: BYTE.Backspace, Tab: BYTE.Tab };

// The bytes for a KeyboardEvent's key, or null for none. cp437(codePoint)
// is the program's own table of characters (0: not in it), or null while
// the program is not there yet.
export function keyBytes(key, cp437) {
  if (key in EXTENDED) return [0, EXTENDED[key]];
  if (key in PLAIN) return [PLAIN[key]];
  const chars = Array.from(key);
  if (chars.length !== 1 || !cp437) return null;
  const code = cp437(chars[0].codePointAt(0));
  return code > 0 ? [code] : null;
}

const typedLog = [];
let keyStamp = 0;
let onType = () => {};
export function type(bytes) {
  onType();
  typedLog.push(bytes);
  waits.push(bytes);
}
export const typed = () => typedLog.slice();
// When the key not yet painted was pressed (for the latency measurement).
export function takeKeyStamp() {
  const stamp = keyStamp;
  keyStamp = 0;
  return stamp;
}

function isControl(target, canvas) {
  return target instanceof HTMLElement && target !== canvas && /^(BUTTON|INPUT|A|LABEL)$/.test(target.tagName);
}

// typing: told before each key is typed (the hint goes, the sound may start).
export function setUp(canvas, typing) {
  onType = typing;
  const cp437 = (c) => Module._WebCp437(c);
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
    if (isControl(e.target, canvas) && (e.key === 'Enter' || e.key === ' ' || e.key === 'Tab')) return;
    const bytes = keyBytes(e.key, Module.calledRun ? cp437 : null);  // the table is in the program
    if (!bytes) return;
    e.preventDefault();
    keyStamp = e.timeStamp;
    type(bytes);
  });
}
