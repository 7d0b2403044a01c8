// What one batch of a live session costs the server once the session is
// long: a watched pupil's session of N stored lines (a key the main menu
// ignores, over and over), then single-line batches one at a time, each
// waited for on the teacher's tile. Reports the server's CPU and the wall
// time per batch.
//   node bench/live_batch.mjs [build-dir] [lines] [batches]
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const build = path.resolve(process.argv[2] || 'build/bench');
const lines = Number(process.argv[3] || 1000);
const batches = Number(process.argv[4] || 200);
process.env.WEEGKLAS = path.join(build, 'weegklas');
const { Client, classWith, cleanUp, header, newStore, startServer } = await import('../server/tests/klas.mjs');

const store = newStore();
const codes = classWith(store, 'Jansen', '2A', ['Anouk']);
const server = await startServer(store);
const teacher = new Client(server.url);
await teacher.loginTeacher('Jansen');
const classId = (await teacher.get('/leraar/')).text.match(/href="\/leraar\/klas\/([^"]+)">2A</)[1];

let shownLines = 0;
let onTile = () => {};
await new Promise((ready) => {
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
          if (tile.lines) shownLines = Math.max(shownLines, tile.lines);
          onTile();
        }
      });
      ready();
    });
});
const shown = (n) => new Promise((resolve) => {
  if (shownLines >= n) return resolve();
  onTile = () => { if (shownLines >= n) resolve(); };
});

function cpuMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(stat[11]) + Number(stat[12])) * 10;
}

const c = new Client(server.url);
const me = await c.loginPupil(codes.Anouk);
const session = randomUUID();
let sent = 0;
const send = async (list) => {
  const r = await c.post('/api/journal', { session, first: sent + 1, lines: list });
  if (r.status !== 200) throw new Error(`intake: ${r.status} ${r.text}`);
  sent = r.json.acked;
};
// To the main menu without sound, then keys it ignores.
await send([...header(me, 43200000), 'k 250 13', 'k 250 13']);
while (sent < lines) await send(Array.from({ length: Math.min(1000, lines - sent) }, () => 'k 10 122'));
await shown(sent);
const cpu0 = cpuMs(server.proc.pid);
const t0 = performance.now();
for (let i = 0; i < batches; ++i) {
  await send(['k 10 122']);
  await shown(sent);
}
const wallMs = (performance.now() - t0) / batches;
const cpu = (cpuMs(server.proc.pid) - cpu0) / batches;
console.log(`${sent - batches} stored lines: ${cpu.toFixed(2)} ms of the server's CPU and ${wallMs.toFixed(2)} ms ` +
  `from post to tile per one-line batch (${batches} batches)`);
await cleanUp();
process.exit(0);
