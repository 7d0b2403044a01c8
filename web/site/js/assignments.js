// The pupil's page, signed in to the class server: the teacher's open
// assignments above the screen ("Opdracht: oefening 2, 3 keer, vóór ...").
// The server works them out from the journals, so the list is asked again
// now and then; the program itself knows nothing of them.
let list = null;
let asking = false;
let timer = 0;

function show(assignments) {
  list.replaceChildren(...assignments.map((a) => {
    const item = document.createElement('li');
    item.textContent = a.text;
    if (a.late) item.className = 'late';
    return item;
  }));
  list.hidden = assignments.length === 0;
}

function ask() {
  if (asking) return;
  asking = true;
  fetch('/api/opdrachten', { credentials: 'same-origin' })
    .then((r) => {
      // A plain web server (no class server): nothing to ask.
      if (r.status === 404) clearInterval(timer);
      return r.ok ? r.json() : { assignments: [] };
    })
    .then((answer) => show(Array.isArray(answer.assignments) ? answer.assignments : []), () => {})
    .finally(() => { asking = false; });
}

export function setUp() {
  if (!/^https?:$/.test(location.protocol)) return;
  list = document.createElement('ul');
  list.id = 'opdrachten';
  list.setAttribute('aria-label', 'Opdrachten');
  list.hidden = true;
  document.body.insertBefore(list, document.getElementById('stage'));
  ask();
  timer = setInterval(ask, 20000);
  // Back to the tab: the work done elsewhere may have come in.
  document.addEventListener('visibilitychange', () => { if (!document.hidden) ask(); });
}
