// What one pupil, an outsider, a wrong clock or a bad copy must not be able
// to do to the class server: each case drives a real weegklas on 127.0.0.1.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { Client, classWith, cleanUp, cli, header, must, newStore, startServer, storeKind, tempDir } from './klas.mjs';

after(cleanUp);

// The CPU seconds a process has used so far (utime + stime).
function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

// An event stream opened and left open; settles when its head came or it
// was refused, and tells when it ends.
function openStream(url, target, cookie) {
  const u = new URL(url);
  const s = { open: false, ended: false };
  s.ready = new Promise((resolve) => {
    const req = http.request({ host: u.hostname, port: u.port, path: target, headers: { cookie }, agent: false }, (res) => {
      s.open = res.statusCode === 200;
      s.status = res.statusCode;
      res.on('data', () => {});
      res.on('close', () => { s.ended = true; });
      resolve();
    });
    req.on('error', () => { s.ended = true; resolve(); });
    req.end();
    s.req = req;
  });
  return s;
}

async function until(what, check, tries = 2000) {
  for (let i = 0; i < tries; ++i) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 10));
  }
  assert.fail(`still not so: ${what}`);
}

async function timed(f) {
  const t0 = performance.now();
  const r = await f();
  return { r, ms: performance.now() - t0 };
}

describe('no pupil or outsider takes every connection', () => {
  test('600 streams of one pupil and 600 idle sockets: a newcomer is answered within 1 s, the server idles', async () => {
    const store = newStore();
    const codes = classWith(store, 'Jansen', '2A', ['Anouk V', 'Bram']);
    // A file limit the server cannot raise, as on the machine it was attacked on.
    const server = await startServer(store, [], { wrap: ['prlimit', '--nofile=512:512', '--'] });
    const anouk = new Client(server.url);
    await anouk.loginPupil(codes['Anouk V']);
    const streams = [];
    for (let i = 0; i < 600; ++i) streams.push(openStream(server.url, '/api/meekijken', anouk.cookie));
    await Promise.all(streams.map((s) => s.ready));
    await until('at most a few of her streams stay open', () => streams.filter((s) => s.open && !s.ended).length <= 4);
    const idle = [];
    for (let i = 0; i < 600; ++i) {
      const socket = net.connect({ host: '127.0.0.1', port: new URL(server.url).port, localAddress: '127.0.0.3' });
      socket.on('error', () => {});
      idle.push(socket);
    }
    await Promise.all(idle.map((s) => new Promise((r) => { s.on('connect', r); s.on('close', r); })));

    const bram = new Client(server.url, { localAddress: '127.0.0.2' });
    await bram.loginPupil(codes.Bram);
    const me = await timed(() => bram.get('/api/me'));
    assert.equal(me.r.status, 200);
    assert.ok(me.ms < 1000, `the newcomer waited ${me.ms} ms`);
    const again = await timed(() => anouk.get('/api/me'));
    assert.equal(again.r.status, 200, 'the pupil herself still gets in');

    // A bound, not a speed: accepting spun a core when the files ran out.
    const cpu0 = cpuSeconds(server.proc.pid);
    await new Promise((r) => setTimeout(r, 1000));
    const used = cpuSeconds(server.proc.pid) - cpu0;
    assert.ok(used < 0.2, `the server used ${used} s of CPU in 1 s while attacked`);
    for (const s of streams) s.req.destroy();
    for (const s of idle) s.destroy();
  });
});
