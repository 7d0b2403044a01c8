// Whether slow work holds up the network threads: /api/me timed while
//   1. 8 teachers sign in at once, over and over (Argon2id each);
//   2. an uncached class overview is built (the class's journals replayed);
// and a pupil's journal acknowledgements timed while wrong passwords for
// made-up names come from many addresses (200 a second). Prints p50, p99 and max of each,
// and the same probe with the server otherwise idle.
//   node bench/klas_stall.mjs [build-dir]
import { randomUUID } from 'node:crypto';
import path from 'node:path';
import { Worker } from 'node:worker_threads';

const build = path.resolve(process.argv[2] || 'build/bench');
process.env.WEEGKLAS = path.join(build, 'weegklas');
const { Client, classWith, cleanUp, header, must, newStore, startServer } = await import('../server/tests/klas.mjs');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pct = (list, p) => {
  const s = [...list].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))] : NaN;
};
const show = (what, list) => console.log(`${what}: n=${list.length} p50 ${pct(list, 50).toFixed(1)} ms, ` +
  `p99 ${pct(list, 99).toFixed(1)} ms, max ${Math.max(...list).toFixed(1)} ms, over 10 ms: ${list.filter((t) => t > 10).length}`);

// Asks again and again until busy() settles; each answer's time.
async function probe(ask, busy) {
  const times = [];
  let done = false;
  busy.then(() => { done = true; });
  while (!done) {
    const t0 = performance.now();
    await ask();
    times.push(performance.now() - t0);
    await sleep(5);
  }
  return times;
}

const store = newStore();
const names = Array.from({ length: 40 }, (_, i) => `Leerling ${i + 1}`);
const codes = classWith(store, 'Jansen', '2A', names);
for (let i = 1; i <= 8; ++i) must(store, ['teacher', 'add', `Leraar${i}`], `wachtwoord-van-Leraar${i}\n`);
const server = await startServer(store);

// Journals to replay: each pupil a session of a few hundred keys.
const pupils = [];
for (const name of names) {
  const c = new Client(server.url);
  const me = await c.loginPupil(codes[name]);
  const lines = [...header(me)];
  for (let k = 0, t = 200; k < 2700; ++k, t += 150) lines.push(`k ${t} ${[13, 49, 50, 51, 13, 27][k % 6]}`);
  const session = randomUUID();
  for (let at = 0; at < lines.length; at += 900) {
    await c.post('/api/journal', { session, first: at + 1, lines: lines.slice(at, at + 900) });
  }
  pupils.push(c);
}
const me = new Client(server.url);
await me.loginTeacher('Jansen');
const classId = (await me.get('/api/klas')).json.classes[0].id;
const askMe = () => me.get('/api/me');

show('/api/me alone', await probe(askMe, sleep(2000)));

// Within the server's rate of password checks: a round a second.
const signIns = async () => {
  for (let round = 0; round < 5; ++round) {
    const next = sleep(1000);
    await Promise.all(Array.from({ length: 8 }, (_, i) => new Client(server.url).loginTeacher(`Leraar${i + 1}`)));
    await next;
  }
};
show('/api/me during 8 concurrent teacher sign-ins (5 rounds)', await probe(askMe, signIns()));

const overview = async () => {
  for (let round = 0; round < 3; ++round) {
    // A new line makes the cached overview stale: each round replays anew.
    await pupils[round].post('/api/journal', { session: randomUUID(), first: 1, lines: [...header((await pupils[round].get('/api/me')).json)] });
    const r = await me.get(`/leraar/klas/${classId}/voortgang`);
    if (r.status !== 200) throw new Error(`overview: ${r.status}`);
  }
};
show('/api/me while uncached class overviews are built', await probe(askMe, overview()));

// A pupil's acknowledgements, alone and under the flood.
const anouk = pupils[0];
const session = randomUUID();
const anoukMe = (await anouk.get('/api/me')).json;
await anouk.post('/api/journal', { session, first: 1, lines: header(anoukMe) });
let next = header(anoukMe).length + 1;
const ack = async () => {
  const r = await anouk.post('/api/journal', { session, first: next, lines: [`k ${next * 100} 13`] });
  if (r.status === 200) ++next;
};
show('pupil acknowledgement alone', await probe(ack, sleep(2000)));
// The flood on an event loop of its own, so that it does not slow the probe.
const flood = () => new Promise((resolve, reject) => {
  const w = new Worker(`
    const { workerData } = require('node:worker_threads');
    const http = require('node:http');
    const u = new URL(workerData.url);
    const end = Date.now() + 4000;
    const post = (w, i) => new Promise((done) => {
      const body = JSON.stringify({ name: 'niemand' + w + '-' + i, password: 'fout-wachtwoord' });
      const req = http.request({ host: u.hostname, port: u.port, method: 'POST', path: '/api/teacher/login', agent: false,
        localAddress: '127.0.' + (1 + (w % 200)) + '.' + (2 + (i % 250)),
        headers: { 'content-type': 'application/json', origin: u.origin } }, (res) => { res.resume(); res.on('end', done); });
      req.on('error', done);
      req.end(body);
    });
    // 200 attempts a second, whatever the answers take (at most 400 open).
    let i = 0, open = 0;
    const timer = setInterval(() => {
      if (Date.now() > end) { clearInterval(timer); if (open === 0) process.exit(0); return; }
      if (open >= 400) return;
      ++open;
      post(i % 997, i++).then(() => { --open; if (open === 0 && Date.now() > end) process.exit(0); });
    }, 5);
  `, { eval: true, workerData: { url: server.url } });
  w.on('exit', resolve);
  w.on('error', reject);
});
show('pupil acknowledgement under a wrong-password flood from many addresses', await probe(ack, flood()));
show('/api/me under the same flood', await probe(askMe, flood()));

await server.stop();
await cleanUp();
process.exit(0);
