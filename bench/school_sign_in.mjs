// Sign-in through the school's provider: the round trip (weegklas, the
// provider, back: discovery cached, the code exchanged, the ID token
// checked), weegklas's CPU per sign-in, and how many sign-ins a second the
// server takes before pupils' acknowledgements move (p99 more than 10 ms
// over the same probe without sign-ins). The provider is the tests' own
// (server/tests/oidc/provider.mjs), on an event loop of its own.
//   node bench/school_sign_in.mjs [build-dir]
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { Worker } from 'node:worker_threads';

const build = path.resolve(process.argv[2] || 'build/bench');
process.env.WEEGKLAS = path.join(build, 'weegklas');
const { Client, classWith, cleanUp, header, newStore, startServer, tempDir } = await import('../server/tests/klas.mjs');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pct = (list, p) => {
  const s = [...list].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))] : NaN;
};
const cpuMs = (pid) => {
  const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return ((Number(f[11]) + Number(f[12])) * 1000) / 100;  // utime + stime, at 100 ticks a second
};

// The provider and the sign-ins on their own thread.
const worker = new Worker(new URL('../server/tests/oidc/provider_worker.mjs', import.meta.url));
const ask = (message) => new Promise((resolve) => {
  worker.once('message', resolve);
  worker.postMessage(message);
});
const issuer = await ask({ start: true });

const secret = path.join(tempDir('oidc'), 'secret');
fs.writeFileSync(secret, 'bench-secret\n', { mode: 0o600 });
const store = newStore();
const codes = classWith(store, 'Jansen', '2A', ['Anouk']);
const server = await startServer(store, ['--oidc-issuer', issuer, '--oidc-client-id', 'weegklas',
  '--oidc-client-secret-file', secret]);

// 1. Round trips, one after another (after a first that fetches discovery and keys).
await ask({ url: server.url, count: 5 });
const before = cpuMs(server.proc.pid);
const round = await ask({ url: server.url, count: 200 });
const cpu = (cpuMs(server.proc.pid) - before) / 200;
console.log(`sign-in round trip: n=200 median ${pct(round.times, 50).toFixed(1)} ms, p99 ${pct(round.times, 99).toFixed(1)} ms` +
  ` (${round.failed} failed)`);
console.log(`weegklas CPU per sign-in: ${cpu.toFixed(2)} ms`);

// 2. A pupil's acknowledgements while sign-ins come at a rate.
const anouk = new Client(server.url);
const me = await anouk.loginPupil(codes.Anouk);
const session = randomUUID();
await anouk.post('/api/journal', { session, first: 1, lines: header(me) });
let next = header(me).length + 1;
async function acks(ms) {
  const times = [];
  const end = performance.now() + ms;
  while (performance.now() < end) {
    const t0 = performance.now();
    const r = await anouk.post('/api/journal', { session, first: next, lines: [`k ${next * 100} 13`] });
    if (r.status === 200) ++next;
    times.push(performance.now() - t0);
    await sleep(5);
  }
  return pct(times, 99);
}
const base = await acks(3000);
console.log(`pupil acknowledgement p99 without sign-ins: ${base.toFixed(1)} ms`);
let held = 0;
for (const rate of [5, 10, 20, 40, 80, 160, 320, 640]) {
  const load = ask({ url: server.url, rate, ms: 3000 });
  const p99 = await acks(3000);
  const done = await load;
  const ok = p99 - base <= 10;
  console.log(`  ${rate} sign-ins/s asked, ${(done.signedIn / 3).toFixed(0)}/s done (${done.failed} refused or failed): ` +
    `acknowledgement p99 ${p99.toFixed(1)} ms${ok ? '' : ' (moved by more than 10 ms)'}`);
  if (!ok) break;
  held = rate;
}
console.log(`sign-ins a second before the pupils' p99 moves by more than 10 ms: at least ${held}`);
await worker.terminate();
await cleanUp();
