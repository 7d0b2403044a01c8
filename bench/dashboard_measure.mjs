// The teacher's dashboard over time, for a class of 30 pupils with 200
// sessions each (recorded journals replayed with shifted dates):
//   node bench/dashboard_measure.mjs [build/bench]   (after make bench and npm ci in web/)
// - the first request, which replays every session (the cache is cold)
// - the server's CPU per request of the overview and of a pupil's page, warm
//   (every thread's run time from /proc, the median of 20)
// - Chromium's first paint of each (the median of 10 loads)
// - the server's memory with the replays kept
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.resolve(process.argv[2] || path.join(here, '../build/bench'));
process.env.WEEGKLAS = path.join(build, 'weegklas');
const weeg = path.join(build, 'weeg');
const { chromium } = await import(path.join(here, '../web/node_modules/playwright-core/index.mjs'));
const { chromiumPath } = await import('../web/tests/browser.mjs');
const { Client, cleanUp, must, newStore, startServer, tempDir } = await import('../server/tests/klas.mjs');
const Pupils = 30, SessionsEach = 200;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// A few sessions as pupils make them: exercise 1 with some wrong answers,
// the quiz begun, each on its own clock (so its own equations).
const scripts = [
  '{Enter}{wait 250}{Enter}31{Enter}{wait 4000}0{Enter}{Enter}{wait 2660}0{Enter}{Enter}{wait 3300}0{Enter}{Enter}{wait 160}{Esc}{Esc}9',
  '{Enter}{wait 250}{Enter}31{Enter}{wait 4000}0{Enter}{Enter}{wait 200}{Esc}{Esc}9',
  '{Enter}{wait 250}{Enter}2{wait 500}{Enter}{wait 500}1{wait 300}2{wait 300}{Esc}{Esc}9',
  // A minute and a half of exercise 1: five equations, fifteen wrong answers.
  '{Enter}{wait 250}{Enter}31{Enter}' + '{wait 3000}0{Enter}{Enter}'.repeat(30) + '{wait 160}{Esc}{Esc}9',
];
const dir = tempDir('journals');
const recorded = [];
for (let i = 0; i < 8; ++i) {
  const file = path.join(dir, `r${i}.weeglog`);
  const r = spawnSync(weeg, ['--headless', '--clock', `1${i}:0${i}:00.00`, '--keys', scripts[i % scripts.length],
    '--record', file], { cwd: dir, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(r.stderr);
  recorded.push(fs.readFileSync(file, 'utf8').split('\n').filter((l) => !/^(pupil|date) /.test(l)));
}

const store = newStore();
must(store, ['teacher', 'add', 'Jansen'], 'wachtwoord-van-Jansen\n');
must(store, ['class', 'add', 'Jansen', '2A']);
const names = Array.from({ length: Pupils }, (_, i) => `Leerling ${i + 1}`);
must(store, ['pupil', 'add', '2A', ...names]);
const day0 = Date.UTC(2026, 8, 1);
const journals = tempDir('class');
for (let p = 0; p < Pupils; ++p) {
  for (let s = 0; s < SessionsEach; ++s) {
    const lines = recorded[(p + s) % recorded.length];
    const date = new Date(day0 + Math.floor(s * 112 / SessionsEach) * 86400000).toISOString().slice(0, 10);
    const text = [lines[0], lines[1], `date ${date} 1${s % 6}:${String(s % 60).padStart(2, '0')}:00`,
      `pupil Leerling%20${p + 1}`, ...lines.slice(2)].join('\n');
    fs.writeFileSync(path.join(journals, `p${p}-s${s}.weeglog`), text);
  }
}
let t0 = Date.now();
console.log(must(store, ['import', journals, '--class', '2A']).trim(), `(${((Date.now() - t0) / 1000).toFixed(1)} s)`);

const server = await startServer(store);
const cpuNs = () => fs.readdirSync(`/proc/${server.proc.pid}/task`).reduce((n, t) =>
  n + Number(fs.readFileSync(`/proc/${server.proc.pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]), 0);
const t = new Client(server.url);
await t.loginTeacher('Jansen');
const klas = (await t.get('/leraar/')).text.match(/href="(\/leraar\/klas\/[^"]+)">2A</)[1];
t0 = Date.now();
let c0 = cpuNs();
const overview = await t.get(klas + '/voortgang');
console.log(`cold: the first overview replays ${Pupils * SessionsEach} sessions: ${((Date.now() - t0) / 1000).toFixed(1)} s, ` +
  `${((cpuNs() - c0) / 1e9).toFixed(1)} s of CPU`);
const pupilPage = overview.text.match(/href="([^"]+\/leerling\/[^"]+\/voortgang)"/)[1];

const rss = () => Number(fs.readFileSync(`/proc/${server.proc.pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]) / 1024;
console.log(`the server's memory with the class's replays kept: ${rss().toFixed(0)} MB`);
const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
try {
  for (const [what, target] of [['for comparison, the privacy page', '/privacy'], ['the overview', klas + '/voortgang'], ["a pupil's page", pupilPage],
    ["a pupil's printable page", pupilPage.replace(/voortgang$/, 'afdruk')], ["the class's mistakes", klas + '/fouten']]) {
    const cpu = [], wall = [];
    let bytes = 0;
    for (let i = 0; i < 20; ++i) {
      c0 = cpuNs();
      const w0 = performance.now();
      const r = await t.get(target);
      wall.push(performance.now() - w0);
      if (r.status !== 200) throw new Error(`${target}: ${r.status}`);
      cpu.push((cpuNs() - c0) / 1e6);
      bytes = r.bytes.length;
    }
    // A fresh context each time (nothing cached), and a teacher's tab
    // that has shown the dashboard before (its stylesheet cached).
    const paints = [], warm = [];
    const paint = (tab) => tab.evaluate(() => new Promise((resolve) => {
      const seen = () => performance.getEntriesByName('first-contentful-paint')[0];
      const wait = () => (seen() ? resolve(seen().startTime) : requestAnimationFrame(wait));
      wait();
    }));
    for (let i = 0; i < 10; ++i) {
      const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
      await context.request.post(server.url + '/api/teacher/login',
        { data: { name: 'Jansen', password: 'wachtwoord-van-Jansen' }, headers: { origin: server.url } });
      const tab = await context.newPage();
      await tab.goto(server.url + target);
      paints.push(await paint(tab));
      await tab.goto(server.url + '/leraar/');
      await tab.goto(server.url + target);
      warm.push(await paint(tab));
      await context.close();
    }
    console.log(`${what} (${(bytes / 1024).toFixed(0)} KB): server CPU ${median(cpu).toFixed(1)} ms per request ` +
      `(limit 50), answered in ${median(wall).toFixed(1)} ms; first paint in Chromium (limit 300) ${median(paints).toFixed(0)} ms fresh, ` +
      `${median(warm).toFixed(0)} ms with the stylesheet cached`);
  }
} finally {
  await browser.close();
  await cleanUp();
}
