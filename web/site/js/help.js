// Help behind "?", the hint at the first key wait, and the page's note in
// the line under the screen.
let help = null, helpButton = null, hint = null, statusLine = null, canvas = null;
let hinted = false;
let fit = () => {};

export function note(text) {
  statusLine.textContent = text;
}
export const noted = () => statusLine.textContent;

function showHelp(open) {
  help.hidden = !open;
  helpButton.setAttribute('aria-expanded', String(open));
  if (open) help.focus(); else canvas.focus();
  fit();
}
export function showHint() {
  if (hinted) return;
  hinted = true;
  hint.textContent = document.getElementById('touch-keys').hidden
    ? 'Geen F-toetsen? Typ ; voor F1 en < voor F2. Uitleg: ?'
    : 'Tik op de toetsen onder het scherm. Uitleg: ?';
  hint.hidden = false;
}
export function hideHint() {
  hint.hidden = true;
}
export const hintShown = () => (hint.hidden ? '' : hint.textContent);

// refit: the screen fitted again to the space the help leaves.
export function setUp(refit) {
  fit = refit;
  canvas = document.getElementById('screen');
  statusLine = document.getElementById('status');
  help = document.getElementById('help');
  helpButton = document.getElementById('help-button');
  hint = document.getElementById('hint');
  helpButton.addEventListener('click', (e) => {
    e.currentTarget.blur();
    showHelp(help.hidden);
  });
  document.getElementById('help-close').addEventListener('click', () => showHelp(false));
  help.addEventListener('keydown', (e) => {
    e.stopPropagation();  // the program's keys stay the program's
    if (e.key === 'Escape') showHelp(false);
  });
}
