// Load on weegklas: N pupils typing at a pupil's pace (a key every 0.3-3 s),
// each page sending what waits at most once a second, as the real page does.
// Prints the acknowledgement's latency (p50, p99) and checks, from the store,
// that every line is there exactly once.
//
//   node bench/klas_load.mjs [--pupils 2000] [--seconds 60] [--store sqlite|postgres]
//        [--processes 1] [--cores 0,1] [--weegklas build/bench/weegklas] [--kill-at S]
//
// --data DIR --fill-at S --free-at T: at S seconds a file fills the disk of
// the SQLite store in DIR (a tmpfs of its own, say) but for 256 KB; at T it
// is removed again, and the pages catch up.
// --store postgres --pg-restart-at S: PostgreSQL stopped at S and started 3 s
// later; prints how long after its start the pages had caught up.
// --kill-at S: kill -9 the server S seconds in and start it again; the pages
// resend what was not acknowledged (the check then shows nothing lost or doubled).
import { spawn, spawnSync } from 'node:child_process';
import http from 'node:http';
import path from 'node:path';
import { parseArgs } from 'node:util';

const { values: o } = parseArgs({
  options: {
    pupils: { type: 'string', default: '2000' }, seconds: { type: 'string', default: '60' },
    store: { type: 'string', default: 'sqlite' }, processes: { type: 'string', default: '1' },
    cores: { type: 'string', default: '0,1' }, weegklas: { type: 'string', default: 'build/bench/weegklas' },
    'kill-at': { type: 'string' }, 'pg-restart-at': { type: 'string' }, data: { type: 'string' },
    'fill-at': { type: 'string' }, 'free-at': { type: 'string' },
    quiet: { type: 'boolean', default: false },
  },
});
const pupils = Number(o.pupils), seconds = Number(o.seconds);
process.env.WEEGKLAS = path.resolve(o.weegklas);
process.env.WEEGKLAS_STORE = o.store;
const { classWith, cleanUp, newStore, cli, pgStart, pgStop, startServer } = await import('../server/tests/klas.mjs');

const store = newStore();
if (o.data) store.args = ['--data', o.data];
const names = Array.from({ length: pupils }, (_, i) => `Leerling ${String(i + 1).padStart(4, '0')}`);
const codes = classWith(store, 'Bench', 'B1', names);

let servers = await serveWith();
async function serveWith() {
  // startServer spawns weegklas from klas.mjs's own setting; pin through taskset afterwards.
  const list = [];
  for (let i = 0; i < Number(o.processes); ++i) {
    const s = await startServer(store, ['--threads', '4']);
    const cores = o.cores.split('/')[i % o.cores.split('/').length];
    spawnSync('taskset', ['-a', '-p', '-c', cores, String(s.proc.pid)]);
    list.push(s);
  }
  return list;
}

const latencies = [];
let requests = 0, failures = 0, refused = 0;
const statuses = new Map();
const agentFor = () => new http.Agent({ keepAlive: true, maxSockets: 1 });

function post(pupil, target, json) {
  const server = servers[pupil.server % servers.length];
  const u = new URL(server.url);
  const body = JSON.stringify(json);
  return new Promise((resolve) => {
    const req = http.request({
      host: u.hostname, port: u.port, method: 'POST', path: target, agent: pupil.agent,
      headers: { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body), cookie: pupil.cookie,
        'x-csrf-token': pupil.csrf, origin: u.origin },
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const set = res.headers['set-cookie'];
        if (set) pupil.cookie = set[0].split(';')[0];
        let j = null;
        try { j = JSON.parse(Buffer.concat(chunks).toString()); } catch {}
        resolve({ status: res.statusCode, json: j });
      });
      res.on('error', () => resolve({ status: 0 }));
    });
    req.on('error', () => resolve({ status: 0 }));
    req.setTimeout(15000, () => req.destroy());
    req.end(body);
  });
}

const all = names.map((name, i) => ({
  name, code: codes[name], server: i, agent: agentFor(), cookie: '', csrf: '', session: crypto.randomUUID(),
  lines: [], acked: 0, sending: false, stopped: false,
}));

// Sign in, a few at a time, as a class does.
for (let i = 0; i < all.length; i += 50) {
  await Promise.all(all.slice(i, i + 50).map(async (p) => {
    for (;;) {
      const r = await post(p, '/api/login', { code: p.code });
      if (r.status === 200) { p.csrf = r.json.csrf; p.id = r.json.pupil.id; return; }
      await new Promise((res) => setTimeout(res, 200));
    }
  }));
}
for (const p of all) {
  p.lines.push('weeg-journal 1 weeg', 'start 36000000', `pupil ${p.name.replace(/ /g, '%20')}`, `pupil-id ${p.id}`);
}
if (!o.quiet) console.log(`${pupils} pupils signed in on ${servers.length} process(es) (${o.store}), cores ${o.cores}`);

const started = Date.now();
let measuring = true;
async function flush(p) {
  if (p.sending || p.acked >= p.lines.length) return;
  p.sending = true;
  const first = p.acked + 1;
  const some = p.lines.slice(p.acked, p.acked + 1000);
  const t0 = process.hrtime.bigint();
  const r = await post(p, '/api/journal', { session: p.session, first, lines: some });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  ++requests;
  if (r.status === 200 || r.status === 409) {
    if (measuring && r.status === 200) latencies.push(ms);
    p.acked = Math.max(p.acked, r.json.acked);
  } else if (r.status === 503 || r.status === 507 || r.status === 0) {
    statuses.set(r.status, (statuses.get(r.status) || 0) + 1);
    ++refused;  // the page keeps its queue and tries again
  } else {
    ++failures;
  }
  p.sending = false;
}

function typeNext(p) {
  if (p.stopped) return;
  const gap = 300 + Math.floor(Math.random() * 2700);
  p.timer = setTimeout(() => {
    p.lines.push(`k ${gap} ${48 + Math.floor(Math.random() * 10)}`);
    typeNext(p);
  }, gap);
}
for (const p of all) {
  typeNext(p);
  // The page's own rhythm: at most once a second while lines wait.
  setTimeout(() => { p.sender = setInterval(() => flush(p), 1000); }, Math.random() * 1000);
}

if (o['kill-at']) {
  setTimeout(async () => {
    const s = servers[0];
    s.proc.kill('SIGKILL');
    await new Promise((r) => s.proc.on('exit', r));
    if (!o.quiet) console.log(`killed -9 at ${((Date.now() - started) / 1000).toFixed(1)} s`);
    // Same port: the pages' address stays.
    const port = new URL(s.url).port;
    const again = await startServer(store, ['--threads', '4', '--listen', `127.0.0.1:${port}`]);
    spawnSync('taskset', ['-a', '-p', '-c', o.cores.split('/')[0], String(again.proc.pid)]);
    servers[0] = again;
    if (!o.quiet) console.log(`restarted at ${((Date.now() - started) / 1000).toFixed(1)} s`);
  }, Number(o['kill-at']) * 1000);
}

let pgCaughtUpMs = null;
if (o['pg-restart-at']) {
  setTimeout(async () => {
    pgStop();
    if (!o.quiet) console.log(`PostgreSQL stopped at ${((Date.now() - started) / 1000).toFixed(1)} s`);
    await new Promise((r) => setTimeout(r, 3000));
    pgStart();
    const back = Date.now();
    if (!o.quiet) console.log(`PostgreSQL started at ${((back - started) / 1000).toFixed(1)} s`);
    const due = all.map((p) => p.lines.length);
    while (all.some((p, i) => p.acked < due[i])) await new Promise((r) => setTimeout(r, 100));
    pgCaughtUpMs = Date.now() - back;
  }, Number(o['pg-restart-at']) * 1000);
}
const filler = o.data && path.join(path.dirname(path.resolve(o.data)), 'filler');
if (o['fill-at']) {
  setTimeout(async () => {
    const fs = await import('node:fs');
    const st = fs.statfsSync(path.dirname(filler));
    fs.writeFileSync(filler, Buffer.alloc(Math.max(0, st.bavail * st.bsize - 256 * 1024)));
    if (!o.quiet) console.log(`disk full at ${((Date.now() - started) / 1000).toFixed(1)} s`);
  }, Number(o['fill-at']) * 1000);
}
if (o['free-at']) {
  setTimeout(async () => {
    (await import('node:fs')).rmSync(filler, { force: true });
    if (!o.quiet) console.log(`disk freed at ${((Date.now() - started) / 1000).toFixed(1)} s`);
  }, Number(o['free-at']) * 1000);
}

await new Promise((r) => setTimeout(r, seconds * 1000));
measuring = false;
for (const p of all) { p.stopped = true; clearTimeout(p.timer); }
// Let every page catch up.
const drainStart = Date.now();
while (all.some((p) => p.acked < p.lines.length) && Date.now() - drainStart < 30000) {
  await new Promise((r) => setTimeout(r, 200));
}
const caughtUpMs = Date.now() - drainStart;
for (const p of all) clearInterval(p.sender);

// The store's own count of each session's lines, and each journal's text for a sample.
const stored = new Map();
for (const line of cli(store, ['sessions', 'B1']).stdout.trim().split('\n')) {
  const f = line.split('\t');
  stored.set(f[0], Number(f[4]));
}
let lost = 0, doubled = 0, sent = 0, acknowledgedLost = 0;
for (const p of all) {
  sent += p.lines.length;
  const n = stored.get(p.session) ?? 0;
  if (n < p.acked) acknowledgedLost += p.acked - n;
  if (n < p.lines.length) lost += p.lines.length - n;
  if (n > p.lines.length) doubled += n - p.lines.length;
}
for (const p of all.slice(0, 20)) {
  const text = cli(store, ['journal', p.session]).stdout;
  if (text !== p.lines.join('\n') + '\n') ++doubled;
}
latencies.sort((a, b) => a - b);
const q = (f) => latencies.length ? latencies[Math.min(latencies.length - 1, Math.floor(f * latencies.length))].toFixed(1) : '-';
const result = {
  pupils, processes: servers.length, store: o.store, seconds, requests, lines: sent,
  requestsPerSecond: Math.round(requests / seconds), p50Ms: Number(q(0.5)), p99Ms: Number(q(0.99)),
  maxMs: Number(q(1)), lost, doubled, acknowledgedLost, failures, refused, caughtUpMs,
  statuses: Object.fromEntries(statuses), ...(o['pg-restart-at'] ? { pgCaughtUpMs } : {}),
};
console.log(JSON.stringify(result));
for (const s of servers) await s.stop();
for (const p of all) p.agent.destroy();
await cleanUp();
