// Key scripts in the headless host's notation ("{Enter}j{wait 500}9") as
// [waitMs, [bytes]] entries for the page's virtual clock.
const NAMED = {
  Enter: [13], Esc: [27], Tab: [9], Backspace: [8], F1: [0, 59], F2: [0, 60], Up: [0, 72], Down: [0, 80],
  Left: [0, 75], Right: [0, 77], Home: [0, 71], End: [0, 79], PgUp: [0, 73], PgDn: [0, 81], Ins: [0, 82],
  Del: [0, 83],
};

export function parseKeys(text) {
  const entries = [];
  let wait = 0;
  for (let i = 0; i < text.length;) {
    if (text.startsWith('{{', i) || text.startsWith('}}', i)) {
      entries.push([wait, [text.charCodeAt(i)]]);
      wait = 0;
      i += 2;
      continue;
    }
    if (text[i] === '{') {
      const end = text.indexOf('}', i);
      const name = text.slice(i + 1, end);
      const w = /^wait (\d+)$/.exec(name);
      if (w) {
        wait += Number(w[1]);
      } else if (NAMED[name]) {
        entries.push([wait, NAMED[name]]);
        wait = 0;
      } else {
        throw new Error(`unknown key {${name}}`);
      }
      i = end + 1;
      continue;
    }
    const code = text.charCodeAt(i);
    if (code > 126) throw new Error('ASCII keys only in scripts');
    entries.push([wait, [code]]);
    wait = 0;
    i += 1;
  }
  return entries;
}
