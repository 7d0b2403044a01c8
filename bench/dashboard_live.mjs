// The class live under classes at work: C classes (default 1) of N pupils
// (default 30) each play a recorded exercise session at its own pace (a key
// every 0.3-3 s) against a real weegklas (SQLite), while each class's
// teacher has its event stream open. Reports the time from each batch of
// lines sent to the tile that shows it (median, p90, p99, max), the CPU the
// server used as % of a core, and per watched pupil its memory, CPU and
// file descriptors, with the server's threads and processes.
//   node bench/dashboard_live.mjs [build-dir] [pupils] [rounds] [classes]
import { randomUUID } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const build = path.resolve(process.argv[2] || 'build/bench');
const pupils = Number(process.argv[3] || 30);
const rounds = Number(process.argv[4] || 2);
const classes = Number(process.argv[5] || 1);
process.env.WEEGKLAS = path.join(build, 'weegklas');
const { Client, classWith, cleanUp, header, newStore, startServer, tempDir } =
  await import('../server/tests/klas.mjs');

const KEYS = '{Enter}{Enter}31{wait 500}{Enter}{wait 2000}3{Enter}{wait 1000}{Enter}{wait 2000}0{Enter}' +
  '{wait 1000}{Enter}{wait 2000}1{Enter}{wait 1000}{Enter}{wait 2000}7{Enter}{wait 1500}{Enter}{wait 3000}{Esc}' +
  '{wait 500}{Esc}{wait 300}9';
const work = tempDir('bench');
const file = path.join(work, 'fixture.weeglog');
spawnSync(path.join(build, 'weeg'), ['--headless', '--clock', '12:00:00.00', '--keys', KEYS, '--record', file],
  { cwd: work });
const moments = [];
for (const line of fs.readFileSync(file, 'utf8').trim().split('\n').filter((l) => /^[kjfrwle] /.test(l))) {
  if (moments.length && (line.startsWith('k 0 ') || /^[frwl] /.test(line))) moments.at(-1).push(line);
  else moments.push([line]);
}

const store = newStore();
const names = [];
const codes = {};
for (let k = 0; k < classes; ++k) {
  const list = Array.from({ length: pupils }, (_, i) => `Leerling ${k + 1}-${i + 1}`);
  Object.assign(codes, classWith(store, `Leraar${k + 1}`, `K${k + 1}`, list));
  names.push(...list);
}
const server = await startServer(store);
// Sign-ins are limited (by address, and in all): the pupils come from many
// addresses, and a sign-in told to wait tries again.
async function signIn(attempt) {
  for (;;) {
    try {
      return await attempt();
    } catch (e) {
      if (!/: 429 /.test(e.message)) throw e;
      await new Promise((r) => setTimeout(r, 1100));
    }
  }
}
const address = (i) => `127.0.${1 + Math.floor(i / 200)}.${1 + (i % 200)}`;

// Each teacher's stream: each tile's lines, when it came.
const waiting = new Map();  // pupil: [{ lines, sentAt }]
const latencies = [];
const streams = [];
for (let k = 0; k < classes; ++k) {
  const teacher = new Client(server.url, { localAddress: address(k) });
  await signIn(() => teacher.loginTeacher(`Leraar${k + 1}`));
  const home = await teacher.get('/leraar/');
  const classId = home.text.match(new RegExp(`href="/leraar/klas/([^"]+)">K${k + 1}<`))[1];
  streams.push(watch(teacher, classId));
}
await Promise.all(streams);
function watch(teacher, classId) {
 return new Promise((ready) => {
  const url = new URL(server.url);
  http.get({ host: url.hostname, port: url.port, path: `/api/klas/${classId}/live`, headers: { cookie: teacher.cookie } },
    (res) => {
      let buffer = '';
      res.on('data', (d) => {
        buffer += d;
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const event = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          const data = event.split('\n').find((l) => l.startsWith('data: '));
          if (!event.startsWith('event: tile') || !data) continue;
          const tile = JSON.parse(data.slice(6));
          const list = waiting.get(tile.pupil) || [];
          while (list.length && tile.lines >= list[0].lines) latencies.push(performance.now() - list.shift().sentAt);
        }
      });
      ready();
    });
 });
}

function cpuMs(pid) {
  // The server and its replays (its children), in ms of CPU.
  let total = 0;
  const tick = 1000 / 100;
  const visit = (p) => {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8').split(') ')[1].split(' ');
      total += (Number(stat[11]) + Number(stat[12]) + Number(stat[13]) + Number(stat[14])) * tick;
      for (const t of fs.readdirSync(`/proc/${p}/task`)) {
        const kids = fs.readFileSync(`/proc/${p}/task/${t}/children`, 'utf8').trim();
        for (const k of kids ? kids.split(' ') : []) visit(k);
      }
    } catch {}
  };
  visit(pid);
  return total;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function play(name, i) {
  const c = new Client(server.url, { localAddress: address(i) });
  const me = await signIn(() => c.loginPupil(codes[name]));
  for (let round = 0; round < rounds; ++round) {
    const session = randomUUID();
    let sent = 0;
    const send = async (lines) => {
      const r = await c.post('/api/journal', { session, first: sent + 1, lines });
      sent = r.json.acked;
    };
    await send(header(me, 43200000));
    await sleep(Math.random() * 2000);
    for (const m of moments) {
      const wait = Math.min(3000, Math.max(300, Number(m[0].split(' ')[1]) || 300));
      await sleep(wait);
      const list = waiting.get(me.pupil.id) || [];
      waiting.set(me.pupil.id, list);
      // The end line changes no screen: no tile waits for it.
      if (!m[0].startsWith('e ')) list.push({ lines: sent + m.length, sentAt: performance.now() });
      await send(m);
    }
  }
}

// The server now: its threads, child processes, open files and resident
// memory (its children's included).
function footprint() {
  const pid = server.proc.pid;
  const kids = [];
  for (const t of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      const k = fs.readFileSync(`/proc/${pid}/task/${t}/children`, 'utf8').trim();
      if (k) kids.push(...k.split(' '));
    } catch {}  // a thread that ended meanwhile
  }
  let rssKb = 0;
  for (const p of [pid, ...kids]) {
    try {
      rssKb += Number(fs.readFileSync(`/proc/${p}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);
    } catch {}
  }
  return { threads: fs.readdirSync(`/proc/${pid}/task`).length, processes: kids.length,
    fds: fs.readdirSync(`/proc/${pid}/fd`).length, rssKb };
}
const base = footprint();
const peak = { ...base };
const sampler = setInterval(() => {
  const f = footprint();
  for (const k of Object.keys(peak)) peak[k] = Math.max(peak[k], f[k]);
}, 500);
const cpuBefore = cpuMs(server.proc.pid);
const started = performance.now();
await Promise.all(names.map(play));
await sleep(1500);
const wallMs = performance.now() - started;
clearInterval(sampler);
const cpu = cpuMs(server.proc.pid) - cpuBefore;
latencies.sort((a, b) => a - b);
const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))];
const watched = names.length;
console.log(`${watched} watched pupils (${classes} classes of ${pupils}), ${latencies.length} key batches shown of ` +
  `${watched * rounds * (moments.length - 1)} sent`);
console.log(`key to tile: median ${at(0.5).toFixed(0)} ms, p90 ${at(0.9).toFixed(0)} ms, p99 ${at(0.99).toFixed(0)} ms, ` +
  `max ${latencies.at(-1).toFixed(0)} ms`);
console.log(`server: ${(100 * cpu / wallMs).toFixed(1)}% of a core over ${(wallMs / 1000).toFixed(0)} s` +
  ` (${os.cpus().length} cores here); threads ${base.threads} -> ${peak.threads}, processes ${peak.processes}, ` +
  `files ${base.fds} -> ${peak.fds}, resident ${(base.rssKb / 1024).toFixed(0)} -> ${(peak.rssKb / 1024).toFixed(0)} MB`);
console.log(`per watched pupil: ${((peak.rssKb - base.rssKb) / 1024 / watched).toFixed(3)} MB, ` +
  `${(100 * cpu / wallMs / watched).toFixed(4)}% of a core, ${((peak.fds - base.fds) / watched).toFixed(2)} files, ` +
  `${((peak.threads - base.threads) / watched).toFixed(2)} threads`);
await cleanUp();
process.exit(0);
