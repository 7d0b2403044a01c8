// What the server tests share: a throw-away store (a SQLite folder, or a
// database in a PostgreSQL cluster this process starts itself), weegklas's
// commands, a real server on 127.0.0.1 with an OS-picked port, and a small
// HTTP client with its own cookie.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';

export const weegklas = process.env.WEEGKLAS || path.resolve('weegklas');
export const storeKind = process.env.WEEGKLAS_STORE || 'sqlite';
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'weegklas-test-'));
fs.chmodSync(root, 0o755);
const asRoot = process.getuid?.() === 0;
const pgBin = process.env.PG_BIN || '/usr/lib/postgresql/15/bin';
let cluster = null;
// Tests need no disk syncs; a benchmark of durable commits asks for them
// (WEEGKLAS_PG_FSYNC=on).
const pgSync = process.env.WEEGKLAS_PG_FSYNC === 'on' ? '-c fsync=on -c synchronous_commit=on' : '-c fsync=off';
let stores = 0;
const servers = new Set();

// As root (CI), PostgreSQL runs as the postgres user.
function pgRun(command, args, options = {}) {
  const full = path.join(pgBin, command);
  const r = asRoot
    ? spawnSync('runuser', ['-u', 'postgres', '--', full, ...args], { encoding: 'utf8', ...options })
    : spawnSync(full, args, { encoding: 'utf8', ...options });
  if (r.status !== 0) throw new Error(`${command} ${args.join(' ')}: ${r.stderr || r.stdout}`);
  return r.stdout;
}

function startCluster() {
  const dir = path.join(root, 'pg');
  fs.mkdirSync(dir);
  if (asRoot) spawnSync('chown', ['postgres', dir]);
  pgRun('initdb', ['-D', path.join(dir, 'data'), '-A', 'trust', '-U', 'postgres', '--no-sync', '-E', 'UTF8'], { cwd: dir });
  // Only a socket in its own folder: no port that another test could hold.
  pgRun('pg_ctl', ['-D', path.join(dir, 'data'), '-w', '-l', path.join(dir, 'log'), '-o',
    `-k ${dir} -c listen_addresses= ${pgSync} -c max_connections=200`, 'start'], { cwd: dir });
  cluster = { dir };
  pinCluster();
  watchCluster(dir);
}

// A test killed at its timeout runs no after(): a watcher of its own stops
// the cluster (and removes the test's folder) once this process is gone.
function watchCluster(dir) {
  const pgCtl = path.join(pgBin, 'pg_ctl');
  const stop = `${asRoot ? 'runuser -u postgres -- ' : ''}${pgCtl} -D '${path.join(dir, 'data')}' -m immediate stop`;
  const watcher = spawn('sh', ['-c', `while kill -0 ${process.pid} 2>/dev/null; do sleep 1; done; ` +
    `[ -d '${dir}' ] && ${stop} >/dev/null 2>&1; rm -rf '${root}'`], { detached: true, stdio: 'ignore' });
  watcher.unref();
}

// Benchmarks keep PostgreSQL on cores of its own (WEEGKLAS_PG_CORES): the
// backends it forks later inherit the postmaster's.
function pinCluster() {
  if (!process.env.WEEGKLAS_PG_CORES) return;
  const pid = fs.readFileSync(path.join(cluster.dir, 'data', 'postmaster.pid'), 'utf8').split('\n')[0];
  spawnSync('taskset', ['-a', '-p', '-c', process.env.WEEGKLAS_PG_CORES, pid]);
}

// Stopping and starting the cluster, as an admin's restart does.
export function pgStop() {
  pgRun('pg_ctl', ['-D', path.join(cluster.dir, 'data'), '-m', 'fast', '-w', 'stop'], { cwd: cluster.dir });
}
export function pgStart() {
  pgRun('pg_ctl', ['-D', path.join(cluster.dir, 'data'), '-w', '-l', path.join(cluster.dir, 'log'), '-o',
    `-k ${cluster.dir} -c listen_addresses= ${pgSync} -c max_connections=200`, 'start'], { cwd: cluster.dir });
  pinCluster();
}

export function psql(url, sql) {
  const r = spawnSync('psql', [url, '-v', 'ON_ERROR_STOP=1', '-qAtc', sql], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`psql: ${r.stderr}`);
  return r.stdout;
}

// A fresh, empty store: the arguments that name it.
export function newStore() {
  ++stores;
  if (storeKind === 'postgres') {
    if (!cluster) startCluster();
    const admin = `postgresql://postgres@/postgres?host=${cluster.dir}`;
    psql(admin, `CREATE DATABASE t${stores}`);
    return { args: ['--db', `postgresql://postgres@/t${stores}?host=${cluster.dir}`], url: `postgresql://postgres@/t${stores}?host=${cluster.dir}` };
  }
  const dir = path.join(root, `store${stores}`);
  return { args: ['--data', dir], dir };
}

export function tempDir(name) {
  const dir = path.join(root, name);
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

export function cli(store, args, input = '') {
  // Whatever the output's size (a class of 20,000 pupils' sessions).
  const r = spawnSync(weegklas, [...args, ...store.args], { input, encoding: 'utf8', timeout: 60000, maxBuffer: 1 << 30 });
  if (r.error) throw new Error(`weegklas ${args.join(' ')}: ${r.error.message}`);
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

export function must(store, args, input = '') {
  const r = cli(store, args, input);
  if (r.status !== 0) throw new Error(`weegklas ${args.join(' ')}: ${r.status} ${r.stderr}`);
  return r.stdout;
}

// A class with a teacher and pupils: their codes by name.
export function classWith(store, teacher, klas, pupils) {
  if (cli(store, ['teacher', 'add', teacher], 'wachtwoord-van-' + teacher + '\n').status !== 0) {
    // the teacher may be there already
  }
  must(store, ['class', 'add', teacher, klas]);
  const codes = {};
  for (const line of must(store, ['pupil', 'add', klas, ...pupils]).trim().split('\n')) {
    const [name, code] = line.split('\t');
    codes[name] = code;
  }
  return codes;
}

// wrap: a command that runs the server (faketime, prlimit), with its arguments.
export async function startServer(store, extra = [], { wrap = [], env } = {}) {
  const args = ['serve', '--listen', '127.0.0.1:0', '--threads', '4', ...extra, ...store.args];
  const proc = spawn(wrap.length ? wrap[0] : weegklas, wrap.length ? [...wrap.slice(1), weegklas, ...args] : args,
    { stdio: ['ignore', 'pipe', 'pipe'], env: env ? { ...process.env, ...env } : process.env });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (http\S+)/);
      if (m) resolve(m[1]);
    });
    proc.on('exit', (code) => reject(new Error(`weegklas serve ended (${code}): ${stderr}`)));
  });
  const server = {
    url, proc,
    get stderr() { return stderr; },
    async stop(signal = 'SIGTERM') {
      servers.delete(server);
      if (proc.exitCode !== null || proc.signalCode !== null) return;
      const ended = new Promise((r) => proc.on('exit', r));
      proc.kill(signal);
      await ended;
    },
  };
  servers.add(server);
  return server;
}

export async function cleanUp() {
  for (const s of [...servers]) await s.stop();
  if (cluster) {
    try { pgRun('pg_ctl', ['-D', path.join(cluster.dir, 'data'), '-m', 'immediate', 'stop'], { cwd: cluster.dir }); } catch {}
  }
  fs.rmSync(root, { recursive: true, force: true });
}

// One device: its cookie, its CSRF token, its source address.
export class Client {
  constructor(base, { localAddress = '127.0.0.1', origin } = {}) {
    this.base = new URL(base);
    this.localAddress = localAddress;
    this.cookie = '';
    this.csrf = '';
    this.origin = origin ?? this.base.origin;
  }

  request(method, target, { body, json, form, headers = {}, csrf = true } = {}) {
    const h = { ...headers };
    if (this.cookie) h.cookie = this.cookie;
    if (method !== 'GET' && this.origin) h.origin ??= this.origin;
    if (method !== 'GET' && csrf && this.csrf) h['x-csrf-token'] ??= this.csrf;
    let data = body;
    if (json !== undefined) { data = JSON.stringify(json); h['content-type'] = 'application/json'; }
    if (form !== undefined) {
      data = new URLSearchParams(form).toString();
      h['content-type'] = 'application/x-www-form-urlencoded';
    }
    const secure = this.base.protocol === 'https:';
    return new Promise((resolve, reject) => {
      // The tests' own certificate: not checked.
      const req = (secure ? https : http).request({
        host: this.base.hostname, port: this.base.port, method, path: target, headers: h,
        localAddress: this.localAddress, agent: false, rejectUnauthorized: false,
      }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const bytes = Buffer.concat(chunks);
          const set = res.headers['set-cookie'];
          if (set) {
            for (const c of set) {
              const m = c.match(/^weegklas=([^;]*)/);
              if (m) this.cookie = m[1] ? `weegklas=${m[1]}` : '';
            }
          }
          let parsed = null;
          if ((res.headers['content-type'] || '').startsWith('application/json')) {
            try { parsed = JSON.parse(bytes.toString()); } catch {}
          }
          if (parsed && parsed.csrf) this.csrf = parsed.csrf;
          resolve({ status: res.statusCode, headers: res.headers, bytes, text: bytes.toString(), json: parsed });
        });
        res.on('error', reject);
      });
      req.on('error', reject);
      if (data !== undefined) req.write(data);
      req.end();
    });
  }

  get(target, options) { return this.request('GET', target, options); }
  post(target, json, options = {}) { return this.request('POST', target, { json, ...options }); }
  postForm(target, form, options = {}) {
    return this.request('POST', target, { form: { csrf: this.csrf, ...form }, ...options });
  }

  async loginPupil(code) {
    const r = await this.post('/api/login', { code });
    if (r.status !== 200) throw new Error(`login ${code}: ${r.status} ${r.text}`);
    return r.json;
  }

  async loginTeacher(name, password = 'wachtwoord-van-' + name) {
    const r = await this.post('/api/teacher/login', { name, password });
    if (r.status !== 200) throw new Error(`teacher login ${name}: ${r.status} ${r.text}`);
    // The pages' forms carry the same token.
    return r.json;
  }
}

// A journal's first lines, as the page writes them.
export function header(me, startMs = 36000000) {
  return ['weeg-journal 1 weeg', `start ${startMs}`, 'date 2026-12-24 10:00:00',
    `pupil ${encodeName(me.pupil.name)}`, `pupil-id ${me.pupil.id}`];
}

// The i-th of many codes that look right and are no pupil's.
const CodeAlphabet = '23456789ABCDEFGHJKLMNPQRSTUVWXYZ';
export function wrongCode(i) {
  return 'ZZZZZ-' + [0, 1, 2, 3, 4].map((d) => CodeAlphabet[Math.floor(i / 32 ** (4 - d)) % 32]).join('');
}

export function encodeName(name) {
  return [...Buffer.from(name, 'utf8')].map((b) => (b <= 0x20 || b === 0x25 || b === 0x7f
    ? '%' + b.toString(16).padStart(2, '0') : String.fromCharCode(b))).join('');
}

// WEEGFILE.DAT: twelve records of 260 bytes (score, name, level).
export function scoreEntries(bytes) {
  const out = [];
  for (let i = 0; i < 12; ++i) {
    const r = bytes.subarray(i * 260, (i + 1) * 260);
    out.push({ score: r.readUInt16LE(0), name: r.subarray(3, 3 + r[2]).toString('latin1'), level: r.readInt16LE(258) });
  }
  return out;
}

// What the game does when a score is saved: placed after all equal or
// greater ones, the twelfth falls out.
export function placeScore(bytes, score, name, level = 1) {
  const entries = [];
  for (let i = 0; i < 12; ++i) entries.push(Buffer.from(bytes.subarray(i * 260, (i + 1) * 260)));
  let place = 0;
  while (place < 12 && score <= entries[place].readUInt16LE(0)) ++place;
  if (place === 12) return Buffer.from(bytes);
  const r = Buffer.alloc(260);
  r.writeUInt16LE(score, 0);
  r[2] = name.length;
  r.write(name, 3, 'latin1');
  r.writeInt16LE(level, 258);
  entries.splice(place, 0, r);
  return Buffer.concat(entries.slice(0, 12));
}
