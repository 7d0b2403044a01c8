// Every route of `weegklas routes`, asked by those it is not for: no
// cookie, a pupil of another class, a teacher of another class, and the
// admin where the route is not the admin's. Each must be refused, with
// nothing of the class shown and nothing in the store changed.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, test } from 'node:test';
import { Client, classWith, cleanUp, header, must, newStore, startServer } from './klas.mjs';

after(cleanUp);

// Who may ask a route of each right without owning anything of class 2A.
const theirs = {
  'anyone': () => true,
  'signing-in': () => true,
  'signed-in': (role) => role !== 'none',
  'this-pupil': (role) => role === 'pupil',
  'account': (role) => role === 'teacher' || role === 'admin',
  'teacher': (role) => role === 'teacher',
  'admin': (role) => role === 'admin',
  'teacher-of-class': () => false,
};

test('each route refuses those it is not for, shows nothing and changes nothing', async () => {
  const store = newStore();
  const codes = classWith(store, 'Jansen', '2A', ['Anouk V']);
  const other = classWith(store, 'Pieters', '3C', ['Karel']);
  must(store, ['teacher', 'add', 'Beheer', '--admin'], 'wachtwoord-van-Beheer\n');
  const server = await startServer(store);

  const anouk = new Client(server.url);
  const me = await anouk.loginPupil(codes['Anouk V']);
  const session = randomUUID();
  assert.equal((await anouk.post('/api/journal', { session, first: 1, lines: [...header(me), 'k 100 13'] })).status, 200);
  const jansen = new Client(server.url);
  await jansen.loginTeacher('Jansen');
  const classId = (await jansen.get('/api/klas')).json.classes[0].id;
  const admin = new Client(server.url);
  await admin.loginTeacher('Beheer');

  must(store, ['assign', '2A', '--exercise', '2', '--times', '3', '--due', '2099-01-01']);
  const snapshot = async () => ({
    assignments: must(store, ['assignments', '2A']),
    klas: (await jansen.get(`/api/klas/${classId}`)).text,
    sessions: must(store, ['sessions', '2A']),
    scores: must(store, ['scores', '2A']),
    journal: must(store, ['journal', session]),
    log: (await admin.get('/leraar/beheer/toegang')).text,
    accounts: (await admin.get('/leraar/')).text,
    classes: (await jansen.get('/api/klas')).text,
  });
  const before = await snapshot();

  const karel = new Client(server.url);
  await karel.loginPupil(other.Karel);
  const pieters = new Client(server.url);
  await pieters.loginTeacher('Pieters');
  const askers = [['none', new Client(server.url)], ['pupil', karel], ['teacher', pieters], ['admin', admin]];

  const routes = must(store, ['routes']).trim().split('\n').map((line) => line.split(' '));
  assert.ok(routes.length > 40, 'the table is read');
  const asked = new Set();
  for (const [method, pattern, right] of routes) {
    assert.ok(right in theirs, `a known right: ${right}`);
    const target = pattern.replace('{class}', classId).replace('{pupil}', me.pupil.id)
      .replace('{session}', session).replace('{assignment}', '1') + (pattern.includes('/voorbeeld') ? '&stap=0' : '');
    for (const [role, client] of askers) {
      if (theirs[right](role)) continue;
      asked.add(`${method} ${pattern}`);
      const form = { zeker: 'ja', klas: 'Gekaapt', naam: 'Gekaapt', wachtwoord: 'wachtwoord-gekaapt', namen: 'Indringer', anoniem: '1',
        soort: 'toets', doel: '1', voor: '2099-01-01' };
      const r = method === 'GET' ? await client.get(target) : await client.postForm(target, form);
      const what = `${method} ${target} as ${role}: ${r.status}`;
      assert.ok([401, 403, 404].includes(r.status) || (r.status === 303 && r.headers.location === '/leraar/'), what);
      assert.notEqual(r.headers['content-type'], 'text/event-stream', what);
      for (const secret of ['Anouk', session, '2A', 'k 100 13']) assert.ok(!r.text.includes(secret), `${what} shows ${secret}`);
    }
  }
  for (const [method, pattern, right] of routes) {
    if (right !== 'anyone' && right !== 'signing-in') assert.ok(asked.has(`${method} ${pattern}`), pattern);
  }
  assert.deepEqual(await snapshot(), before);
  assert.equal((await new Client(server.url).post('/api/login', { code: codes['Anouk V'] })).status, 200, 'her code still works');
  await server.stop();
});
