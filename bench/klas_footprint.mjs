// weegklas's footprint: resident memory and CPU of an idle server, and the
// store a class of 30 pupils takes after a school year (200 sessions each,
// of a typical session's 300 keys at a pupil's pace).
//
//   node bench/klas_footprint.mjs [--weegklas build/bench/weegklas] [--store sqlite|postgres]
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

const { values: o } = parseArgs({
  options: { weegklas: { type: 'string', default: 'build/bench/weegklas' }, store: { type: 'string', default: 'sqlite' },
    sessions: { type: 'string', default: '200' }, keys: { type: 'string', default: '300' } },
});
process.env.WEEGKLAS = path.resolve(o.weegklas);
process.env.WEEGKLAS_STORE = o.store;
const { Client, classWith, cleanUp, header, newStore, psql, startServer } = await import('../server/tests/klas.mjs');

const ticks = (pid) => {
  const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(f[11]) + Number(f[12]);  // utime + stime, in clock ticks
};
const rssKb = (pid) => Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);

const store = newStore();
const names = Array.from({ length: 30 }, (_, i) => `Leerling ${i + 1}`);
const codes = classWith(store, 'Meet', 'M1', names);
const server = await startServer(store);
await new Promise((r) => setTimeout(r, 2000));
const t0 = ticks(server.proc.pid);
await new Promise((r) => setTimeout(r, 10000));
const idle = { rssMb: +(rssKb(server.proc.pid) / 1024).toFixed(1), cpuTicksIn10s: ticks(server.proc.pid) - t0 };

const sessions = Number(o.sessions), keys = Number(o.keys);
let lines = 0;
await Promise.all(names.map(async (name) => {
  const c = new Client(server.url);
  const me = await c.loginPupil(codes[name]);
  for (let s = 0; s < sessions; ++s) {
    const journal = [...header(me)];
    let ms = 0;
    for (let k = 0; k < keys; ++k) {
      const gap = 300 + Math.floor(Math.random() * 2700);
      ms += gap;
      journal.push(`k ${gap} ${48 + (k % 10)}`);
    }
    journal.push(`e ${ms + 500} 0 x`);
    const r = await c.post('/api/journal', { session: randomUUID(), first: 1, lines: journal });
    if (r.status !== 200) throw new Error(`journal: ${r.status} ${r.text}`);
    lines += journal.length;
  }
}));
const busy = { rssMb: +(rssKb(server.proc.pid) / 1024).toFixed(1) };
await server.stop();
let storeMb;
if (o.store === 'postgres') {
  storeMb = Number(psql(store.url, 'SELECT pg_database_size(current_database())')) / 1048576;
} else {
  storeMb = fs.readdirSync(store.dir).reduce((sum, f) => sum + fs.statSync(path.join(store.dir, f)).size, 0) / 1048576;
}
console.log(JSON.stringify({ store: o.store, idle, afterLoad: busy, pupils: 30, sessions: 30 * sessions, lines,
  storeMb: +storeMb.toFixed(1) }));
await cleanUp();
