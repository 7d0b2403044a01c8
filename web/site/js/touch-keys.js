// Touch keys that follow the screen: each time the program offers the keys
// its coming waits take, exactly those are shown, large; a letter keyboard
// where a name is typed, a digit pad where a number is.
import { BYTE, SCAN } from './keycodes.js';

// The scan codes that make a key read take extended keys by their codes;
// with none of them offered, every code is a character.
const EXTENDED_MODE = ['F1', 'Home', 'Up', 'PgUp', 'Left', 'Right', 'End', 'Down', 'PgDn', 'Ins', 'Del'].map((k) => SCAN[k]);
// code: [label, bytes typed, spoken name]. F2 counts as a key of its own
// only beside F1.
const NAMED = {
  [BYTE.Esc]: ['Esc', [BYTE.Esc], 'Escape'],
  [BYTE.Tab]: ['Tab', [BYTE.Tab], 'Tab'],
};
for (const [name, label, spoken] of [['F1', 'F1', 'F1'], ['F2', 'F2', 'F2'], ['Home', 'Home', 'Home'],
  ['PgUp', 'PgUp', 'Page Up'], ['PgDn', 'PgDn', 'Page Down'], ['End', 'End', 'End'], ['Ins', 'Ins', 'Insert'],
  ['Del', 'Del', 'Delete']]) {
  NAMED[SCAN[name]] = [label, [0, SCAN[name]], spoken];
}
const ARROWS = {
  [SCAN.Up]: ['\u2191', 'Omhoog'], [SCAN.Left]: ['\u2190', 'Links'], [SCAN.Down]: ['\u2193', 'Omlaag'],
  [SCAN.Right]: ['\u2192', 'Rechts'],
};
const QWERTY = ['QWERTYUIOP', 'ASDFGHJKL', 'ZXCVBNM'];

export function createTouchKeys(container, type, onchange) {
  let current = null;  // {bits, typing}
  let pending = null, frame = 0;
  let capitals = true;  // for the next letter of a name
  let setCaseNow = null;  // the shown keyboard's own, once its letters are there

  function has(bits, code) {
    return (bits[code >> 3] & (1 << (code & 7))) !== 0;
  }

  function key(label, bytes, name, cls) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    b.dataset.bytes = bytes.join(',');
    if (name) b.setAttribute('aria-label', name);
    if (cls) b.className = cls;
    // The bytes are read at the press: a letter's case may have changed.
    const press = () => {
      const now = b.dataset.bytes ? b.dataset.bytes.split(',').map(Number) : [];
      if (now.length) type(now);
    };
    b.addEventListener('pointerdown', (e) => {
      e.preventDefault();  // keeps the focus (and the keyboard) where it was
      press();
    });
    b.addEventListener('click', (e) => {
      if (e.detail === 0) press();  // a keyboard or switch press, not a pointer
    });
    return b;
  }
  function group(cls, children) {
    const div = document.createElement('div');
    div.className = 'touch-group ' + cls;
    for (const c of children) if (c) div.appendChild(c);
    return div.childNodes.length ? div : null;
  }
  // A character's key: a letter offered in both cases shows once, as the
  // capital the screens name.
  function charKey(code) {
    const ch = String.fromCharCode(code);
    if (code === 32) return key('spatie', [32], 'Spatie', 'wide');
    if (code === 45) return key('\u2212', [45], 'Min');
    return key(ch.toUpperCase(), [code], null);
  }
  function characters(bits, extended) {
    const codes = [];
    for (let c = 33; c < 127; ++c) {
      if (!has(bits, c) || (extended && (EXTENDED_MODE.includes(c) || c === SCAN.F2 && has(bits, SCAN.F1)))) continue;
      if (c >= 97 && c <= 122 && has(bits, c - 32)) continue;  // shown with its capital
      codes.push(c);
    }
    return codes;
  }

  function render(bits, typing) {
    container.textContent = '';
    const extended = EXTENDED_MODE.some((c) => has(bits, c));
    const special = (code) => {
      if (!has(bits, code)) return null;
      if (!extended && code !== BYTE.Esc && code !== BYTE.Tab) return null;
      const [label, bytes, name] = NAMED[code];
      return key(label, bytes, name);
    };
    const groups = [];
    const name = typing === 2;  // a name's keys are characters, whatever their codes
    groups.push(group('keys-left', name ? [special(BYTE.Esc)]
      : [special(BYTE.Esc), special(SCAN.F1), extended && has(bits, SCAN.F1) ? special(SCAN.F2) : null, special(BYTE.Tab)]));
    if (!name) {
      groups.push(group('keys-pages', ['Home', 'PgUp', 'PgDn', 'End', 'Ins', 'Del'].map((k) => special(SCAN[k]))));
    }
    const arrows = [SCAN.Left, SCAN.Up, SCAN.Down, SCAN.Right];
    if (!name && extended && arrows.some((c) => has(bits, c))) {
      const arrow = (c) => (has(bits, c) ? key(ARROWS[c][0], [0, c], ARROWS[c][1], 'arrow') : null);
      groups.push(group('keys-arrows', arrows.map(arrow)));
    }
    const chars = characters(bits, extended);
    if (typing === 2) {
      // A name: the letters as on a keyboard, the digits above them; a
      // capital first, then small letters, as a phone's keyboard does.
      // Only what the read takes: a full name shows no letters.
      const rows = [group('keys-row', '1234567890'.split('').filter((d) => has(bits, d.charCodeAt(0)))
        .map((d) => charKey(d.charCodeAt(0))))];
      const letters = [];
      for (const row of QWERTY) {
        rows.push(group('keys-row', row.split('').filter((l) => has(bits, l.charCodeAt(0)) ||
          has(bits, l.toLowerCase().charCodeAt(0))).map((l) => {
          const b = key(l, [l.charCodeAt(0)], null, 'letter');
          letters.push(b);
          return b;
        })));
      }
      const shift = key('\u21E7', [], 'Hoofdletter', 'shift');
      const setCase = (upper) => {
        capitals = upper;
        shift.setAttribute('aria-pressed', String(upper));
        for (const b of letters) {
          const l = upper ? b.textContent.toUpperCase() : b.textContent.toLowerCase();
          b.textContent = l;
          b.dataset.bytes = String(l.charCodeAt(0));
        }
      };
      shift.addEventListener('pointerdown', () => setCase(!capitals));
      shift.addEventListener('click', (e) => { if (e.detail === 0) setCase(!capitals); });
      // After a capital, small letters: on the keyboard shown then, which the
      // letter's own offer may have drawn anew meanwhile.
      setCaseNow = setCase;
      for (const b of letters) b.addEventListener('pointerdown', () => { if (capitals) setTimeout(() => setCaseNow(false)); });
      const last = rows.filter(Boolean).at(-1);
      if (letters.length && last) last.insertBefore(shift, last.firstChild);
      setCase(capitals);
      // Of the other characters, those a name may hold.
      const rest = [45, 46, 39].filter((c) => has(bits, c));
      if (rest.length && last) last.append(...rest.map(charKey));
      groups.push(group('keys-letters', rows));
    } else if (typing === 1 || '0123456789'.split('').every((d) => has(bits, d.charCodeAt(0)))) {
      // A number: a pad, the minus beside the zero; only the digits the read takes.
      const digit = (d) => (has(bits, d.charCodeAt(0)) ? key(d, [d.charCodeAt(0)], null) : null);
      const pad = ['789', '456', '123'].map((r) => group('keys-row', r.split('').map(digit)));
      pad.push(group('keys-row', [has(bits, 45) ? charKey(45) : null, digit('0'), has(bits, 43) ? charKey(43) : null]));
      groups.push(group('keys-pad', pad));
      const rest = chars.filter((c) => !/[0-9+-]/.test(String.fromCharCode(c)));
      groups.push(group('keys-chars', rest.map(charKey)));
    } else {
      groups.push(group('keys-chars', chars.map(charKey)));
    }
    groups.push(group('keys-right', [has(bits, 32) ? charKey(32) : null,
      has(bits, BYTE.Backspace) ? key('\u232B', [BYTE.Backspace], 'Backspace') : null,
      has(bits, BYTE.Enter) ? key('Enter', [BYTE.Enter], 'Enter', 'enter') : null]));
    for (const g of groups) if (g) container.appendChild(g);
    container.dataset.typing = ['choice', 'number', 'name'][typing] || 'choice';
  }

  // Offers that follow each other before the program waits (a screen
  // passing through) are never shown: the last one is, at the next frame.
  function offer(bits, typing) {
    pending = { bits: Array.from(bits), typing };
    if (!frame) frame = requestAnimationFrame(apply);
  }
  function apply() {
    frame = 0;
    const p = pending;
    pending = null;
    if (!p) return;
    if (current && String(current.bits) === String(p.bits) && current.typing === p.typing) return;
    if (!current || current.typing !== p.typing) capitals = true;
    current = p;
    render(p.bits, p.typing);
    if (onchange) onchange();
  }
  // What is shown: each key's bytes, in order.
  function shown() {
    return Array.from(container.querySelectorAll('button')).map((b) => [b.textContent, b.dataset.bytes ? b.dataset.bytes.split(',').map(Number) : []]);
  }
  return { offer, shown, offered: () => current };
}
