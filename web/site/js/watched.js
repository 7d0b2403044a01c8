// The pupil's page, signed in to the class server: "De leraar kijkt mee"
// while a teacher watches this pupil's screen (the server's event stream
// /api/meekijken says when). Served alone (a USB stick, a plain web server)
// the page has no such stream and shows nothing.
let notice = null;
let source = null;

function follow() {
  if (source) return;
  source = new EventSource('/api/meekijken');
  source.addEventListener('watched', (e) => {
    const watched = JSON.parse(e.data).watched === true;
    notice.hidden = !watched;
    notice.textContent = watched ? 'De leraar kijkt mee' : '';
  });
  source.addEventListener('error', () => {
    // Signed out or no class server: stop asking.
    if (source.readyState === EventSource.CLOSED) source = null;
  });
}
function check() {
  fetch('/api/me', { credentials: 'same-origin' })
    .then((r) => (r.ok ? r.json() : null))
    .then((me) => { if (me && me.role === 'pupil') follow(); }, () => {});
}

export function setUp() {
  if (!/^https?:$/.test(location.protocol)) return;
  notice = document.createElement('p');
  notice.id = 'watched';
  notice.setAttribute('role', 'status');
  notice.hidden = true;
  Object.assign(notice.style, {
    position: 'fixed', top: '0', right: '0', margin: '0', padding: '.3rem .8rem', background: '#facc15',
    color: '#000', font: 'bold 1rem sans-serif', zIndex: '10', borderBottomLeftRadius: '.4rem',
  });
  document.body.appendChild(notice);
  check();
  // A sign-in on this page (the class server's sign-in) starts it too.
  setInterval(() => { if (!source) check(); }, 15000);
}
export const watched = () => notice !== null && !notice.hidden;
