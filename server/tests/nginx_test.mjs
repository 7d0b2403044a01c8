// weegklas behind a real nginx on a port of its own (not 80 or 443), with
// the README's own location block: the teacher signs in with the form, adds
// pupils (the cards' links keep the port), a pupil records, and the
// teacher's live stream passes unbuffered. The same block with nginx's
// $host shows what it broke: the refusal, now a Dutch page.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import { after, test } from 'node:test';
import { Client, classWith, cleanUp, header, must, newStore, startServer, tempDir } from './klas.mjs';

const nginxBin = ['/usr/sbin/nginx', '/usr/bin/nginx'].find((f) => fs.existsSync(f));
if (!nginxBin) {
  console.log('SKIP: nginx is not installed');
  process.exit(77);
}

let nginx = null;
after(async () => {
  if (nginx && nginx.exitCode === null) {
    const ended = new Promise((r) => nginx.on('exit', r));
    nginx.kill('SIGQUIT');
    await ended;
  }
  await cleanUp();
});

// The block as the README gives it.
function readmeBlock() {
  const readme = fs.readFileSync(path.join(import.meta.dirname ?? path.dirname(new URL(import.meta.url).pathname),
    '..', '..', 'README.md'), 'utf8');
  const m = readme.match(/location \/ \{[^}]*\}/);
  assert.ok(m, 'the README has a location block');
  return m[0];
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// nginx as an instance of its own: its own prefix, pid, logs and temp
// folders, in the foreground, on two ports: the block as written, and with $host.
async function startNginx(upstream) {
  const dir = tempDir('nginx');
  const block = readmeBlock().replace('http://127.0.0.1:8080', upstream);
  assert.match(block, /proxy_set_header Host \$http_host;/);
  for (let attempt = 0; attempt < 5; ++attempt) {
    const [good, bad] = [await freePort(), await freePort()];
    const temp = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']
      .map((t) => `${t}_temp_path ${path.join(dir, t)};`).join('\n  ');
    fs.writeFileSync(path.join(dir, 'nginx.conf'), `daemon off;
worker_processes 1;
pid ${path.join(dir, 'nginx.pid')};
error_log ${path.join(dir, 'error.log')};
events { worker_connections 64; }
http {
  access_log off;
  ${temp}
  server { listen 127.0.0.1:${good}; ${block} }
  server { listen 127.0.0.1:${bad}; ${block.replace('$http_host', '$host')} }
}
`);
    const proc = spawn(nginxBin, ['-p', dir, '-c', path.join(dir, 'nginx.conf'), '-e', path.join(dir, 'error.log')],
      { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    proc.stderr.on('data', (d) => { stderr += d; });
    const up = await new Promise((resolve) => {
      proc.on('exit', () => resolve(false));
      const poll = () => {
        const s = net.connect(good, '127.0.0.1', () => { s.destroy(); resolve(true); });
        s.on('error', () => setTimeout(poll, 20));
      };
      poll();
    });
    if (up) {
      nginx = proc;
      return { good: `http://127.0.0.1:${good}`, bad: `http://127.0.0.1:${bad}` };
    }
    if (!/Address already in use/.test(stderr + fs.readFileSync(path.join(dir, 'error.log'), 'utf8'))) {
      throw new Error(`nginx did not start: ${stderr}`);
    }
  }
  throw new Error('nginx found no free port');
}

test('through nginx on its own port: sign-in, login cards, a journal, the live stream; $host refused as a page', async () => {
  const store = newStore();
  const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
  const server = await startServer(store, ['--trusted-proxy', '127.0.0.1']);
  const proxy = await startNginx(server.url);

  const t = new Client(proxy.good);
  assert.match((await t.get('/leraar/')).text, /<label for="naam">Naam<\/label>/);
  const signIn = await t.request('POST', '/leraar/aanmelden', { form: { naam: 'Jansen', wachtwoord: 'wachtwoord-van-Jansen' } });
  assert.equal(signIn.status, 303, signIn.text);
  t.csrf = (await t.get('/api/me')).json.csrf;
  const home = (await t.get('/leraar/')).text;
  const klas = home.match(/href="(\/leraar\/klas\/[^"]+)">2A</)[1];
  const cards = await t.postForm(klas + '/leerlingen', { namen: 'Bram' });
  const link = cards.text.match(/<p class="link">([^<]+)</)[1];
  assert.match(link, new RegExp(`^${proxy.good}/k/[2-9A-HJ-NP-Z]{10}$`), 'the card keeps the port');

  // The live stream, then a pupil's lines; each must come through at once.
  const events = [];
  const stream = await new Promise((resolve, reject) => {
    const u = new URL(proxy.good);
    const req = http.request({ host: u.hostname, port: u.port, path: `/api/klas/${klas.split('/').pop()}/live`,
      headers: { cookie: t.cookie } }, (res) => {
      assert.equal(res.statusCode, 200);
      assert.equal(res.headers['content-type'], 'text/event-stream');
      res.on('data', (d) => events.push(d.toString()));
      resolve(req);
    });
    req.on('error', reject);
    req.end();
  });
  const p = new Client(proxy.good);
  const me = await p.loginPupil(codes['Anouk V']);
  const session = randomUUID();
  const sent = await p.post('/api/journal', { session, first: 1, lines: [...header(me), 'k 500 13'] });
  assert.deepEqual(sent.json, { acked: 6 });
  assert.equal(must(store, ['journal', session]), [...header(me), 'k 500 13'].join('\n') + '\n');
  while (!events.join('').includes(`"session":"${session}"`)) await new Promise((r) => setTimeout(r, 20));
  stream.destroy();

  // With $host the port is gone: refused, and a form is told so on a page.
  const bad = new Client(proxy.bad);
  const refused = await bad.request('POST', '/leraar/aanmelden', { form: { naam: 'Jansen', wachtwoord: 'wachtwoord-van-Jansen' } });
  assert.equal(refused.status, 403);
  assert.match(refused.headers['content-type'], /^text\/html/);
  assert.match(refused.text, /<html lang="nl">[\s\S]*Dit verzoek komt van een andere site\.[\s\S]*\$http_host/);
  const json = await bad.post('/api/login', { code: codes['Anouk V'] });
  assert.equal(json.status, 403);
  assert.equal(json.json.error, 'Dit verzoek komt van een andere site.');
});

test('--public-url: the origin and the cards are that address, whatever Host says', async () => {
  const store = newStore();
  classWith(store, 'Jansen', '2A', ['Anouk V']);
  const server = await startServer(store, ['--public-url', 'https://klas.school.example/']);
  const t = new Client(server.url, { origin: 'https://klas.school.example' });
  assert.equal((await t.post('/api/teacher/login', { name: 'Jansen', password: 'wachtwoord-van-Jansen' })).status, 200);
  const klas = (await t.get('/leraar/')).text.match(/href="(\/leraar\/klas\/[^"]+)">2A</)[1];
  const link = (await t.postForm(klas + '/leerlingen', { namen: 'Bram' })).text.match(/<p class="link">([^<]+)</)[1];
  assert.match(link, /^https:\/\/klas\.school\.example\/k\//);
  const other = new Client(server.url);
  assert.equal((await other.post('/api/teacher/login', { name: 'Jansen', password: 'wachtwoord-van-Jansen' })).status, 403);
  const r = spawnSync(process.env.WEEGKLAS, ['serve', '--public-url', 'https://klas/pad', '--data', tempDir('bad-url')],
    { encoding: 'utf8' });
  assert.equal(r.status, 2);
  assert.match(r.stderr, /--public-url takes/);
});
