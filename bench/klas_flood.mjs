// One pupil's 600 event streams and an outsider's 600 idle sockets against
// a weegklas whose file limit is 512 and cannot be raised. Reports how many
// of her streams stay open, how long a newcomer's /api/me takes (or that it
// got no answer in 5 s), and the server's CPU over the next 2 s.
//   node bench/klas_flood.mjs [build-dir]
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';

const build = path.resolve(process.argv[2] || 'build/bench');
process.env.WEEGKLAS = path.join(build, 'weegklas');
const { Client, classWith, cleanUp, newStore, startServer } = await import('../server/tests/klas.mjs');

const cpu = (pid) => {
  const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / 100;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const store = newStore();
const codes = classWith(store, 'Jansen', '2A', ['Anouk V', 'Bram']);
const server = await startServer(store, [], { wrap: ['prlimit', '--nofile=512:512', '--'] });
const u = new URL(server.url);
const anouk = new Client(server.url);
await anouk.loginPupil(codes['Anouk V']);
const bram = new Client(server.url, { localAddress: '127.0.0.2' });
await bram.loginPupil(codes.Bram);

const open = new Set();
const reqs = [];
for (let i = 0; i < 600; ++i) {
  const req = http.request({ host: u.hostname, port: u.port, path: '/api/meekijken', headers: { cookie: anouk.cookie },
    agent: false }, (res) => { open.add(req); res.on('data', () => {}); res.on('close', () => open.delete(req)); });
  req.on('error', () => open.delete(req));
  req.end();
  reqs.push(req);
}
const idle = [];
for (let i = 0; i < 600; ++i) {
  const s = net.connect({ host: u.hostname, port: u.port, localAddress: '127.0.0.3' });
  s.on('error', () => {});
  idle.push(s);
}
await sleep(2000);
const t0 = performance.now();
const me = await Promise.race([bram.get('/api/me').then((r) => r.status), sleep(5000).then(() => 'no answer')]);
const ms = Math.round(performance.now() - t0);
const c0 = cpu(server.proc.pid);
await sleep(2000);
const load = Math.round(((cpu(server.proc.pid) - c0) / 2) * 100);
console.log(`streams of one pupil still open: ${open.size} of 600`);
console.log(`newcomer's /api/me: ${me} after ${ms} ms`);
console.log(`server CPU while attacked: ${load}% of a core`);
for (const r of reqs) r.destroy();
for (const s of idle) s.destroy();
await cleanUp();
process.exit(0);
