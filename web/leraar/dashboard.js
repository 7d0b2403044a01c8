// The class live: a tile per pupil, drawn from the server's event stream
// (/api/klas/CLASS/live), each time a pupil's key has been replayed.
'use strict';
import { queueOrder } from './wachtrij.js';

(function () {
  const list = document.getElementById('tiles');
  if (!list) return;
  const status = document.getElementById('live-status');
  const summary = document.getElementById('help-summary');
  const base = list.dataset.base;
  const tiles = new Map();  // pupil: { li, data, at }
  // Projectie: each pupil by the alias the page gives, never by name.
  const projection = list.dataset.projection === '1';
  function nameOf(t) {
    if (!projection) return t.name;
    for (const c of list.children) if (c.dataset.pupil === t.pupil) return c.dataset.alias || 'Leerling';
    return 'Leerling';
  }
  // Which "heeft hulp nodig" the teacher goes by, kept in this browser.
  const rule = document.getElementById('help-rule');
  try {
    const kept = window.localStorage.getItem('weeg-hulpregel');
    if (rule && kept && [...rule.options].some((o) => o.value === kept)) rule.value = kept;
  } catch { /* storage refused: the first rule */ }
  function helpOf(t) {
    const which = rule ? rule.value : 'vast';
    const fixed = which !== 'vaardigheid' && t.help;
    const bySkill = which !== 'vast' && t.helpSkill;
    return { help: fixed || bySkill, why: [fixed ? t.why : '', bySkill ? t.whySkill : ''].filter(Boolean).join(', ') };
  }

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function minutes(ms) {
    const s = Math.floor(ms / 1000);
    return `${Math.floor(s / 60)} min ${s % 60} s`;
  }
  function taskText(t, at) {
    const ms = t.taskMs + (t.ticking ? Date.now() - at : 0);
    return minutes(ms);
  }
  // The tile's own elements, made once, so that a reader keeps its place.
  function tileFor(pupil) {
    let entry = tiles.get(pupil);
    if (entry) return entry;
    let li = null;
    for (const c of list.children) if (c.dataset.pupil === pupil) li = c;
    if (!li) {
      li = element('li', 'tile');
      li.dataset.pupil = pupil;
      list.appendChild(li);
    }
    li.textContent = '';
    const parts = {
      name: element('h2', 'name'),
      doing: element('p', 'doing'),
      bar: element('div', 'bar'),
      verdict: element('p', 'verdict'),
      time: element('p', 'time'),
      weakest: element('p', 'weakest'),
      help: element('p', 'help'),
      look: element('a', 'look', 'Meekijken'),
    };
    parts.bar.setAttribute('role', 'img');
    parts.help.hidden = true;
    for (const p of Object.values(parts)) li.appendChild(p);
    entry = { li, parts, data: null, at: Date.now() };
    tiles.set(pupil, entry);
    return entry;
  }
  // Right and wrong cells as the pupil's own bar shows them (wrong ones
  // striped too, not by colour alone).
  function drawBar(bar, t) {
    const cells = t.cells || '';
    const of = t.barOf || 30;
    if (bar.dataset.cells === cells && bar.childElementCount === of) return;
    bar.dataset.cells = cells;
    bar.textContent = '';
    for (let i = 0; i < of; ++i) {
      bar.appendChild(element('span', i >= cells.length ? 'cell' : cells[i] === 'g' ? 'cell right' : 'cell wrong'));
    }
    const right = [...cells].filter((c) => c === 'g').length;
    bar.setAttribute('aria-label', `balk: ${right} goed, ${cells.length - right} fout, van ${of}`);
  }
  // Help, or else the weakest skill, on the tile's last line.
  function drawHelp(entry) {
    const h = helpOf(entry.data);
    const p = entry.parts;
    p.help.hidden = !h.help;
    p.help.textContent = h.help ? `heeft hulp nodig (${h.why})` : '';
    p.help.title = p.help.textContent;
    p.weakest.hidden = h.help || !p.weakest.textContent;
    entry.li.classList.toggle('needs-help', h.help);
  }
  function show(t) {
    const entry = tileFor(t.pupil);
    const p = entry.parts;
    entry.data = t;
    entry.at = Date.now();
    p.name.textContent = nameOf(t);
    p.doing.textContent = t.doing;
    drawBar(p.bar, t);
    p.bar.hidden = !t.live || !/^oefening|^theorietoets/.test(t.doing);
    // What a pupil who is not at work did last is old news.
    p.verdict.textContent = t.verdict && t.live ? `laatste stap: ${t.verdict}` : '';
    p.verdict.className = 'verdict' + (t.wrong ? ' wrong' : t.right ? ' right' : '');
    p.time.textContent = t.live ? taskText(t, entry.at) : '';
    p.time.title = t.live ? 'aan het werk' : '';
    p.verdict.title = p.verdict.textContent;
    p.name.title = nameOf(t);
    p.weakest.textContent = t.live && t.weakest ? `zwakst: ${t.weakest}` : '';
    p.weakest.title = t.live && t.weakest ? `zwakste vaardigheid nu: ${t.weakest}` : '';
    drawHelp(entry);
    entry.li.classList.toggle('idle', !t.live);
    p.look.hidden = !t.live;
    p.look.href = `${base}/meekijken/${encodeURIComponent(t.pupil)}` +
      (t.session ? `?sessie=${encodeURIComponent(t.session)}` : '');
    p.look.setAttribute('aria-label', `Meekijken met ${nameOf(t)}`);
    tell();
    fit();
  }

  // The whole class on one screen: as many columns as give the tiles the
  // largest type that still fits them all above the fold, a laptop's
  // 1366x768 and a projector's 1920x1080 alike. Each tile holds five lines
  // (about 7 of its own type with the bar and the edges) of 12 letters.
  const GAP_PX = 6;
  let fitted = '';
  function fit() {
    const n = list.children.length;
    if (n === 0) return;
    const width = list.clientWidth;
    const height = Math.max(200, window.innerHeight - (list.getBoundingClientRect().top + window.scrollY) - 8);
    let best = { font: 0, cols: 1, rowPx: 0 };
    for (let cols = 1; cols <= n; ++cols) {
      const rows = Math.ceil(n / cols);
      const w = (width - GAP_PX * (cols - 1)) / cols;
      const h = (height - GAP_PX * (rows - 1)) / rows;
      const font = Math.min(w / 12.5, h / 7.3);
      if (font > best.font) best = { font, cols, rowPx: h };
    }
    const font = Math.max(11, Math.min(32, Math.floor(best.font)));
    const key = `${best.cols} ${font}`;
    if (key === fitted) return;
    fitted = key;
    list.style.setProperty('--cols', String(best.cols));
    list.style.fontSize = `${font}px`;
  }
  window.addEventListener('resize', () => { fitted = ''; fit(); });
  fit();
  function tell() {
    const needing = [...tiles.values()].filter((e) => e.data && helpOf(e.data).help).map((e) => nameOf(e.data));
    const text = needing.length === 0 ? '' : needing.length === 1 ? `${needing[0]} heeft hulp nodig.`
      : `${needing.length} leerlingen hebben hulp nodig: ${needing.join(', ')}.`;
    if (summary.textContent !== text) summary.textContent = text;
  }
  // "Wie wacht het langst" (wachtrij.js); else the page's own order (by name).
  const order = document.getElementById('volgorde');
  const byName = [...list.children].map((li) => li.dataset.pupil);
  function arrange() {
    const now = [...list.children];
    const li = new Map(now.map((c) => [c.dataset.pupil, c]));
    const rows = byName.filter((p) => li.has(p)).concat(now.map((c) => c.dataset.pupil).filter((p) => !byName.includes(p)))
      .map((pupil) => {
        const e = tiles.get(pupil);
        return { pupil, tile: e && e.data, ageMs: e ? Date.now() - e.at : 0, help: !!(e && e.data && helpOf(e.data).help) };
      });
    const wanted = queueOrder(rows, order ? order.value : 'naam').map((p) => li.get(p));
    if (wanted.every((c, i) => c === now[i])) return;
    for (const c of wanted) list.appendChild(c);
  }
  order?.addEventListener('change', arrange);
  setInterval(() => {
    for (const e of tiles.values()) {
      if (e.data && e.data.live && e.data.ticking) e.parts.time.textContent = taskText(e.data, e.at);
    }
    arrange();
  }, 1000);

  const source = new EventSource(`/api/klas/${encodeURIComponent(list.dataset.class)}/live`);
  source.addEventListener('tile', (e) => show(JSON.parse(e.data)));
  rule?.addEventListener('change', () => {
    try { window.localStorage.setItem('weeg-hulpregel', rule.value); } catch { /* kept for this page only */ }
    for (const e of tiles.values()) if (e.data) drawHelp(e);
    tell();
  });
  source.addEventListener('open', () => { status.textContent = 'Live: elke tegel volgt de toetsen van de leerling.'; });
  source.addEventListener('error', () => { status.textContent = 'De verbinding is weg; opnieuw verbinden…'; });
  // The test hook (read by server/tests/).
  window.weegLive = { tiles: () => [...tiles.values()].map((e) => e.data) };
})();
