// The pupil's page, signed in to the class server: "Pauze voor iedereen".
// While the teacher pauses the class the program is held as in a hidden tab
// (waits.js): its clock stands still, the game does not fall and keys are
// not taken; going on, it shows the screen it left. The page asks the
// server each half second; held time never reaches the journal, whose
// clock is the program's, so a replay goes on to the same screens.
import * as waits from './waits.js';

let banner = null;

function set(paused) {
  if (paused === waits.paused()) return;
  waits.pauseChanged(paused);
  banner.hidden = !paused;
  banner.textContent = paused ? 'De leraar heeft de les gepauzeerd.' : '';
}

// Signed in: each half second; not (yet): each two; no class server: never.
function ask() {
  let next = 2000;
  fetch('/api/pauze', { credentials: 'same-origin' })
    .then((r) => {
      if (r.status === 404) next = 0;
      if (!r.ok) return { paused: false };
      next = 500;
      return r.json();
    })
    .then((answer) => set(answer.paused === true), () => {})
    .finally(() => { if (next) setTimeout(ask, next); });
}

export function setUp() {
  if (!/^https?:$/.test(location.protocol) || waits.virtualTime()) return;
  banner = document.createElement('p');
  banner.id = 'pauze';
  banner.setAttribute('role', 'alert');
  banner.hidden = true;
  document.body.appendChild(banner);
  ask();
}
