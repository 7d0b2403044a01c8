// Load on weegklas: N pupils in classes of 30, each page as the real one:
// the keys at the gaps of a recorded journal (half the pupils in an
// exercise, half in Zakreken, whose page adds a "time passed" line each
// second), what waits sent at most once a second, the /api/meekijken stream
// open, the class's score list read every 30 s; and a few teachers watching
// their class live. Prints the acknowledgement's latency (p50, p99) and
// checks, from the store, that every line is there exactly once.
//
//   node bench/klas_load.mjs [--pupils 2000] [--seconds 60] [--store sqlite|postgres]
//        [--processes 1] [--cores 0,1] [--workers 1] [--weegklas build/bench/weegklas]
//
// --cores A/B: the cores of each process (taskset), e.g. 0/1 for two processes.
// --workers W: the pupils' pages in W processes, so the load outruns the server.
// --threads T: the server's threads (and, with PostgreSQL, its connections).
// WEEGKLAS_PG_CORES=8-11 in the environment pins the PostgreSQL cluster;
// WEEGKLAS_PG_FSYNC=on has it sync its commits (the tests' cluster does not).
// --kill-at S: kill -9 the server S seconds in and start it again on its port;
//   the pages resend what was not acknowledged.
// --store postgres --pg-restart-at S: PostgreSQL stopped at S and started 3 s
//   later; prints how long after its start the pages had caught up.
// --data DIR --fill-at S --free-at T: at S a file fills the disk of the SQLite
//   store in DIR (a tmpfs of its own, say) but for 256 KB; at T it goes again.
// --ceiling: then the same pupils on a store-less Beast server (klas_ceiling,
//   beside --weegklas) on the same cores, and the ratios of the two.
// --streams F: the share of pages with the /api/meekijken stream open (all
//   by default; each is a connection more, on a machine with few files).
// --steps 4000,8000,...: the first so many pupils each in turn (up to
//   --pupils); with --ceiling also the most each server carried at
//   p99 <= 100 ms, and their ratio.
import { randomUUID } from 'node:crypto';
import { fork, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

// An event stream held open until the run ends (the page's /api/meekijken,
// a teacher's live view).
function listen(base, target, cookie, localAddress) {
  const u = new URL(base);
  const req = http.get({ host: u.hostname, port: u.port, path: target, agent: false, localAddress, headers: { cookie } }, (res) => {
    res.on('data', () => {});
    res.on('error', () => {});
  });
  req.on('error', () => {});
  return req;
}
function get(pupil, base, target) {
  const u = new URL(base);
  return new Promise((resolve) => {
    const req = http.get({ host: u.hostname, port: u.port, path: target, agent: pupil.agent, localAddress: pupil.address,
      headers: { cookie: pupil.cookie } },
      (res) => { res.on('data', () => {}); res.on('end', () => resolve(res.statusCode)); res.on('error', () => resolve(0)); });
    req.on('error', () => resolve(0));
    req.setTimeout(15000, () => req.destroy());
  });
}

// The keys of a recorded journal as [gap ms, line] (the line with its gap).
function keysOf(journal) {
  return journal.split('\n').filter((l) => /^k \d+ /.test(l)).map((l) => [Number(l.split(' ')[1]), l]);
}

function post(pupil, base, target, json) {
  const u = new URL(base);
  const body = JSON.stringify(json);
  return new Promise((resolve) => {
    const req = http.request({
      host: u.hostname, port: u.port, method: 'POST', path: target, agent: pupil.agent, localAddress: pupil.address,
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

// The pages of some pupils: sign in, type, send, and at the end catch up.
async function pages(pupilsToPlay, urls, seconds, hooks = {}) {
  const stats = { latencies: [], requests: 0, failures: 0, refused: 0, statuses: {}, scoreReads: 0 };
  const all = pupilsToPlay.map((s) => ({
    ...s, agent: new http.Agent({ keepAlive: true, maxSockets: 1 }), cookie: '', csrf: '',
    session: randomUUID(), lines: [], acked: 0, sending: false, stopped: false,
  }));
  const url = (p) => urls[p.server % urls.length];
  for (let i = 0; i < all.length; i += 50) {
    await Promise.all(all.slice(i, i + 50).map(async (p) => {
      for (;;) {
        const r = await post(p, url(p), '/api/login', { code: p.code });
        if (r.status === 200) {
          p.csrf = r.json.csrf;
          p.lines.push('weeg-journal 1 weeg', 'start 36000000', `pupil ${p.name.replace(/ /g, '%20')}`,
            `pupil-id ${r.json.pupil.id}`);
          return;
        }
        await new Promise((res) => setTimeout(res, 200));
      }
    }));
  }
  hooks.signedIn?.(all);
  let measuring = true;
  const flush = async (p) => {
    if (p.sending || p.acked >= p.lines.length) return;
    p.sending = true;
    const t0 = process.hrtime.bigint();
    const r = await post(p, url(p), '/api/journal',
      { session: p.session, first: p.acked + 1, lines: p.lines.slice(p.acked, p.acked + 1000) });
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    ++stats.requests;
    if (r.status === 200 || r.status === 409) {
      if (measuring && r.status === 200) stats.latencies.push(ms);
      p.acked = Math.max(p.acked, r.json.acked);
    } else if (r.status === 503 || r.status === 507 || r.status === 0) {
      ++stats.refused;  // the page keeps its queue and tries again
      stats.statuses[r.status] = (stats.statuses[r.status] || 0) + 1;
    } else {
      ++stats.failures;
    }
    p.sending = false;
  };
  // A pupil's keys at their recorded gaps, from a random place on, again
  // and again; the game's page writes that a second passed between keys.
  const scripts = hooks.scripts;
  const typeNext = (p) => {
    if (p.stopped) return;
    const keys = scripts[p.script];
    const [gap, line] = keys[p.at++ % keys.length];
    const wait = Math.max(gap, 150);
    let passed = 0;
    if (p.script === 'game') {
      p.ticker = setInterval(() => { passed += 1000; p.lines.push('j 0 1000'); }, 1000);
    }
    p.timer = setTimeout(() => {
      clearInterval(p.ticker);
      p.lines.push(line.replace(/^k \d+/, `k ${Math.max(0, wait - passed)}`));
      typeNext(p);
    }, wait);
  };
  for (const p of all) {
    p.at = Math.floor(Math.random() * 1000);
    typeNext(p);
    // The page's own rhythm: at most once a second while lines wait.
    setTimeout(() => { p.sender = setInterval(() => flush(p), 1000); }, Math.random() * 1000);
    if (p.streams) p.watched = listen(url(p), '/api/meekijken', p.cookie, p.address);
    setTimeout(() => {
      p.refresh = setInterval(() => { ++stats.scoreReads; get(p, url(p), '/api/scores'); }, 30000);
    }, Math.random() * 30000);
  }
  const watching = (hooks.watchers || []).map((w) => listen(urls[0], w.target, w.cookie));
  await new Promise((r) => setTimeout(r, seconds * 1000));
  measuring = false;
  for (const p of all) { p.stopped = true; clearTimeout(p.timer); clearInterval(p.ticker); clearInterval(p.refresh); }
  const drainStart = Date.now();
  while (all.some((p) => p.acked < p.lines.length) && Date.now() - drainStart < 30000) {
    await new Promise((r) => setTimeout(r, 200));
  }
  stats.caughtUpMs = Date.now() - drainStart;
  for (const p of all) { clearInterval(p.sender); p.agent.destroy(); p.watched?.destroy(); }
  for (const w of watching) w.destroy();
  stats.pupils = all.map((p) => ({ session: p.session, lines: p.lines.length, acked: p.acked,
    text: p.sample ? p.lines.join('\n') + '\n' : null }));
  return stats;
}

// A worker is a process of its own: each holds its pupils' sockets within
// its own file limit.
if (process.env.KLAS_LOAD_WORKER) {
  process.once('message', async (given) => {
    const result = await pages(given.pupilsToPlay, given.urls, given.seconds, given);
    process.send(result, () => process.exit(0));
  });
} else {
  const { values: o } = parseArgs({
    options: {
      pupils: { type: 'string', default: '2000' }, seconds: { type: 'string', default: '60' },
      store: { type: 'string', default: 'sqlite' }, processes: { type: 'string', default: '1' },
      cores: { type: 'string', default: '0,1' }, workers: { type: 'string', default: '1' },
      weegklas: { type: 'string', default: 'build/bench/weegklas' }, data: { type: 'string' },
      'kill-at': { type: 'string' }, 'pg-restart-at': { type: 'string' },
      'fill-at': { type: 'string' }, 'free-at': { type: 'string' }, quiet: { type: 'boolean', default: false },
      threads: { type: 'string', default: '4' }, ceiling: { type: 'boolean', default: false },
      'class-size': { type: 'string', default: '30' }, watchers: { type: 'string', default: '4' },
      weeg: { type: 'string' }, steps: { type: 'string' }, streams: { type: 'string', default: '1' },
    },
  });
  const pupils = Number(o.pupils), seconds = Number(o.seconds), workers = Number(o.workers);
  process.env.WEEGKLAS = path.resolve(o.weegklas);
  process.env.WEEGKLAS_STORE = o.store;
  const { cleanUp, newStore, cli, must, pgStart, pgStop, startServer, tempDir } = await import('../server/tests/klas.mjs');
  const say = (text) => { if (!o.quiet) console.log(text); };

  const store = newStore();
  if (o.data) store.args = ['--data', o.data];
  const names = Array.from({ length: pupils }, (_, i) => `Leerling ${String(i + 1).padStart(5, '0')}`);
  // Classes of 30; the first few have a teacher of their own who watches.
  const perClass = Number(o['class-size']), watchers = Number(o.watchers);
  const classes = [], codes = {};
  const teacherOf = (c) => (c < watchers ? `Kijker${c + 1}` : 'Bench');
  for (let c = 0; c * perClass < pupils; ++c) {
    const klas = `B${c + 1}`;
    if (c <= watchers) must(store, ['teacher', 'add', teacherOf(c)], `wachtwoord-van-${teacherOf(c)}\n`);
    must(store, ['class', 'add', teacherOf(c), klas]);
    for (const line of must(store, ['pupil', 'add', klas, ...names.slice(c * perClass, (c + 1) * perClass)]).trim().split('\n')) {
      const [name, code] = line.split('\t');
      codes[name] = code;
    }
    classes.push(klas);
  }
  // The keys of two recorded sessions: an exercise, and Zakreken.
  const weeg = path.resolve(o.weeg || path.join(path.dirname(path.resolve(o.weegklas)), 'weeg'));
  const recorded = tempDir('journals');
  const record = (name, keys) => {
    const file = path.join(recorded, `${name}.weeglog`);
    const r = spawnSync(weeg, ['--headless', '--clock', '12:00:00.00', '--keys', keys, '--record', file], { cwd: recorded });
    // The script may end while the program waits: the keys so far are the journal.
    if (!fs.existsSync(file)) throw new Error(`${weeg} cannot record: ${r.stderr}`);
    return keysOf(fs.readFileSync(file, 'utf8'));
  };
  const scripts = {
    exercise: record('exercise', '{Enter}{Enter}31{wait 500}{Enter}{wait 2000}3{Enter}{wait 1000}{Enter}{wait 2000}0{Enter}' +
      '{wait 1000}{Enter}{wait 2000}1{Enter}{wait 1000}{Enter}{wait 3000}{Esc}{wait 500}{Esc}{wait 300}9'),
    game: record('game', '{Enter}{Enter}4{wait 1000}{Enter}{wait 1000}{Enter}{wait 1000}{Enter}{wait 1000}1{Enter}' +
      '{wait 3000}{Left}{wait 2000}{Right}{wait 1500}{Left}{wait 1500}{Up}{wait 2500}{End}{wait 3000}{Right}{wait 4000}{End}'),
  };
  const cores = o.cores.split('/');
  // Each process pinned to its cores, as a school's small server.
  const pin = (s, i) => spawnSync('taskset', ['-a', '-p', '-c', cores[i % cores.length], String(s.proc.pid)]);
  const servers = [];
  for (let i = 0; i < Number(o.processes); ++i) {
    servers.push(await startServer(store, ['--threads', o.threads]));
    pin(servers[i], i);
  }
  const urls = servers.map((s) => s.url);
  say(`${pupils} pupils on ${servers.length} process(es) (${o.store}), cores ${o.cores}, ${workers} worker(s)`);
  // Pupils come from many addresses, as a school's devices do (the server
  // bounds the connections of one).
  const share = Number(o.streams);
  const pupilsToPlay = names.map((name, i) => ({ name, code: codes[name], server: i, sample: i < 20,
    script: i % 2 ? 'game' : 'exercise', address: `127.0.${1 + (i >> 8) % 200}.${1 + i % 250}`,
    streams: (i % 100) < share * 100 }));
  // The watching teachers, signed in, each at their class's live view.
  const watching = [];
  for (let c = 0; c < Math.min(watchers, classes.length); ++c) {
    const name = teacherOf(c);
    const login = await fetch(`${urls[0]}/api/teacher/login`, { method: 'POST', headers: { 'content-type': 'application/json',
      origin: new URL(urls[0]).origin }, body: JSON.stringify({ name, password: `wachtwoord-van-${name}` }) });
    const cookie = (login.headers.get('set-cookie') || '').split(';')[0];
    const own = await (await fetch(`${urls[0]}/api/klas`, { headers: { cookie } })).json();
    watching.push({ cookie, target: `/api/klas/${own.classes[0].id}/live` });
  }
  const started = Date.now();
  const at = (seconds, f) => setTimeout(f, seconds * 1000);
  const when = () => ((Date.now() - started) / 1000).toFixed(1);

  let state = null;
  let pgCaughtUpMs;
  if (o['kill-at']) {
    at(Number(o['kill-at']), async () => {
      const s = servers[0];
      s.proc.kill('SIGKILL');
      await new Promise((r) => s.proc.on('exit', r));
      say(`killed -9 at ${when()} s`);
      servers[0] = await startServer(store, ['--threads', o.threads, '--listen', `127.0.0.1:${new URL(s.url).port}`]);
      pin(servers[0], 0);
      say(`restarted at ${when()} s`);
    });
  }
  if (o['pg-restart-at']) {
    at(Number(o['pg-restart-at']), async () => {
      pgStop();
      say(`PostgreSQL stopped at ${when()} s`);
      await new Promise((r) => setTimeout(r, 3000));
      pgStart();
      const back = Date.now();
      say(`PostgreSQL started at ${when()} s`);
      const due = state.map((p) => p.lines.length);
      while (state.some((p, i) => p.acked < due[i])) await new Promise((r) => setTimeout(r, 100));
      pgCaughtUpMs = Date.now() - back;
    });
  }
  const filler = o.data && path.join(path.dirname(path.resolve(o.data)), 'filler');
  if (o['fill-at']) {
    at(Number(o['fill-at']), () => {
      const st = fs.statfsSync(path.dirname(filler));
      fs.writeFileSync(filler, Buffer.alloc(Math.max(0, st.bavail * st.bsize - 256 * 1024)));
      say(`disk full at ${when()} s`);
    });
  }
  if (o['free-at']) at(Number(o['free-at']), () => { fs.rmSync(filler, { force: true }); say(`disk freed at ${when()} s`); });

  // The first n pupils' pages, in this process or in workers.
  const play = async (n, urls, signedIn) => {
    const chosen = pupilsToPlay.slice(0, n);
    if (workers <= 1) return [await pages(chosen, urls, seconds, { signedIn, scripts, watchers: watching })];
    return Promise.all(Array.from({ length: workers }, (_, w) => new Promise((resolve, reject) => {
      const worker = fork(fileURLToPath(import.meta.url), [], { env: { ...process.env, KLAS_LOAD_WORKER: '1' } });
      worker.send({ pupilsToPlay: chosen.filter((_, i) => i % workers === w), urls, seconds, scripts,
        watchers: w === 0 ? watching : [] });
      worker.on('message', resolve);
      worker.on('error', reject);
      worker.on('exit', (code) => { if (code) reject(new Error(`a worker ended with ${code}`)); });
    })));
  };
  const quantile = (sorted, f) => (sorted.length ? +sorted[Math.min(sorted.length - 1, Math.floor(f * sorted.length))].toFixed(1) : null);
  // --steps: several sizes up to --pupils, each measured on its own.
  const sizes = o.steps ? o.steps.split(',').map(Number).filter((n) => n > 0 && n <= pupils) : [pupils];
  const carried = (list) => Math.max(0, ...list.filter((f) => f.p99Ms !== null && f.p99Ms <= 100 && !f.lost && !f.failures).map((f) => f.pupils));
  const measured = [];
  for (const [k, n] of sizes.entries()) {
    const results = await play(n, urls, k === 0 ? (all) => { state = all; } : undefined);
    // The store's own count of each session's lines, and a sample's text.
    const stored = new Map();
    for (const klas of classes) {
      const listed = cli(store, ['sessions', klas]);
      if (listed.status !== 0) throw new Error(`weegklas sessions: ${listed.stderr}`);
      for (const line of listed.stdout.trim().split('\n')) {
        const f = line.split('\t');
        stored.set(f[0], Number(f[4]));
      }
    }
    let lost = 0, doubled = 0, sent = 0, acknowledgedLost = 0;
    const latencies = [];
    const sum = { requests: 0, failures: 0, refused: 0, statuses: {}, caughtUpMs: 0 };
    for (const r of results) {
      latencies.push(...r.latencies);
      for (const key of ['requests', 'failures', 'refused']) sum[key] += r[key];
      for (const [key, v] of Object.entries(r.statuses)) sum.statuses[key] = (sum.statuses[key] || 0) + v;
      sum.caughtUpMs = Math.max(sum.caughtUpMs, r.caughtUpMs);
      for (const p of r.pupils) {
        sent += p.lines;
        const stock = stored.get(p.session) ?? 0;
        if (stock < p.acked) acknowledgedLost += p.acked - stock;
        if (stock < p.lines) lost += p.lines - stock;
        if (stock > p.lines) doubled += stock - p.lines;
        if (p.text !== null && cli(store, ['journal', p.session]).stdout !== p.text) ++doubled;
      }
    }
    latencies.sort((x, y) => x - y);
    const figures = {
      pupils: n, processes: servers.length, store: o.store, seconds, lines: sent, ...sum,
      requestsPerSecond: Math.round(sum.requests / seconds), p50Ms: quantile(latencies, 0.5),
      p99Ms: quantile(latencies, 0.99), maxMs: quantile(latencies, 1),
      lost, doubled, acknowledgedLost, ...(o['pg-restart-at'] ? { pgCaughtUpMs } : {}),
    };
    console.log(JSON.stringify(figures));
    measured.push(figures);
  }
  for (const s of servers) await s.stop();
  if (o.ceiling) {
    // The same pages against a server that keeps nothing, on the same cores.
    const binary = path.join(path.dirname(path.resolve(o.weegklas)), 'klas_ceiling');
    const bare = [];
    for (let i = 0; i < Number(o.processes); ++i) {
      bare.push(await startServer(store, ['--threads', o.threads], { wrap: [binary] }));
      pin(bare[i], i);
    }
    const bareUrls = bare.map((s) => s.url);
    const ceiling = [];
    for (const [k, n] of sizes.entries()) {
      const runs = await play(n, bareUrls);
      const all = runs.flatMap((r) => r.latencies).sort((x, y) => x - y);
      const requests = runs.reduce((sum, r) => sum + r.requests, 0);
      const figures = { pupils: n, requestsPerSecond: Math.round(requests / seconds), p50Ms: quantile(all, 0.5),
        p99Ms: quantile(all, 0.99), maxMs: quantile(all, 1), failures: runs.reduce((sum, r) => sum + r.failures, 0) };
      console.log(JSON.stringify({ ceiling: figures, ratio: {
        requestsPerSecond: +(measured[k].requestsPerSecond / figures.requestsPerSecond).toFixed(3),
        p99: +(measured[k].p99Ms / figures.p99Ms).toFixed(1),
      } }));
      ceiling.push(figures);
    }
    // The most pupils each carried at p99 <= 100 ms, and their ratio.
    const mine = carried(measured), bareMost = carried(ceiling);
    console.log(JSON.stringify({ carried: { weegklas: mine, ceiling: bareMost, ratio: bareMost ? +(mine / bareMost).toFixed(3) : null } }));
    for (const s of bare) await s.stop();
  }
  await cleanUp();
}
