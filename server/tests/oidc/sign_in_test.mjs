// Signing in through the school: a real OpenID Provider (oidc-provider) on
// 127.0.0.1 with Chromium going through it, and a forging provider whose
// tokens weegklas must refuse, each leaving nobody signed in.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { requireChromium, skip } from '../../../web/tests/browser.mjs';
import { Client, classWith, cleanUp, newStore, startServer, tempDir } from '../klas.mjs';
import { signInOnce, startProvider } from './provider.mjs';

const chromium = await requireChromium();
let Provider;
try {
  Provider = (await import('oidc-provider')).default;
} catch {
  skip('oidc-provider is not installed (npm ci in server/tests/oidc)');
}

const secret = crypto.randomBytes(24).toString('hex');
function secretFile() {
  const file = path.join(tempDir('oidc'), 'secret');
  fs.writeFileSync(file, secret + '\n', { mode: 0o600 });
  return file;
}

const providers = [];
function listen(handler) {
  const server = http.createServer(handler);
  providers.push(server);
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function schoolFlags(issuer) {
  return ['--oidc-issuer', issuer, '--oidc-client-id', 'weegklas', '--oidc-client-secret-file', secretFile()];
}

const people = {
  juf: { name: 'Juf Jansen', roles: ['teacher'] },
  ann: { name: 'Ann de Vries', roles: ['student'], klas: '2A' },
  nieuw: { name: 'Nieuwe Leerling', roles: ['student'], klas: '9Z' },
};

let browser;
before(async () => {
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--disable-background-networking'] });
});
after(async () => {
  await browser?.close();
  await cleanUp();
  for (const p of providers) {
    p.closeAllConnections();
    p.close();
  }
});

async function me(page) {
  return page.evaluate(async () => {
    const r = await fetch('/api/me');
    return { status: r.status, body: await r.json() };
  });
}

describe('a real provider', () => {
  let issuer, weeg, provider, store, codes;
  before(async () => {
    const httpServer = await listen((req, res) => provider.callback()(req, res));
    issuer = `http://127.0.0.1:${httpServer.address().port}`;
    store = newStore();
    codes = classWith(store, 'Jansen', '2A', ['Bram']);
    weeg = await startServer(store, schoolFlags(issuer));
    provider = new Provider(issuer, {
      clients: [{
        client_id: 'weegklas', client_secret: secret, grant_types: ['authorization_code'], response_types: ['code'],
        redirect_uris: [`${weeg.url}/aanmelden/school/terug`], post_logout_redirect_uris: [`${weeg.url}/`],
      }],
      pkce: { required: () => true, methods: ['S256'] },
      claims: { openid: ['sub'], profile: ['name', 'roles', 'klas'] },
      conformIdTokenClaims: false,
      features: { devInteractions: { enabled: true }, rpInitiatedLogout: { enabled: true } },
      cookies: { keys: [crypto.randomBytes(16).toString('hex')] },
      findAccount: (ctx, id) => (people[id]
        ? { accountId: id, claims: () => ({ sub: id, ...people[id] }) }
        : undefined),
    });
  });
  after(() => {
    if (process.env.OIDC_DEBUG) console.log('weegklas said:', weeg.stderr);
    return weeg.stop();
  });

  async function signIn(login, start = '/aanmelden/school') {
    const context = await browser.newContext();
    const page = await context.newPage();
    const started = Date.now();
    await page.goto(weeg.url + start);
    if (start === '/leraar/') await page.click('#school');  // the teacher's own sign-in page offers it
    await page.fill('input[name=login]', login);
    await page.fill('input[name=password]', 'any');
    await page.click('button[type=submit]');
    if (process.env.OIDC_DEBUG) {
      await page.waitForTimeout(2000);
      console.log('after login:', page.url(), (await page.content()).slice(0, 600), weeg.stderr);
    }
    await page.click('button[type=submit]');  // the consent
    return { context, page, started };
  }

  test('a teacher signs in through the school and out of both', async () => {
    const { context, page } = await signIn('juf', '/leraar/');
    await page.waitForSelector('text=Afmelden (Juf Jansen)');
    assert.equal((await me(page)).body.role, 'teacher');
    await page.click('text=Afmelden (Juf Jansen)');
    await page.waitForURL((u) => u.href.startsWith(issuer));
    assert.equal((await context.request.get(weeg.url + '/api/me')).status(), 401);
    await context.close();
  });

  test('a pupil lands in the class the claim names; the journal carries the pseudonym', async () => {
    const { context, page } = await signIn('ann');
    await page.waitForURL(`${weeg.url}/`);
    const answer = await me(page);
    assert.equal(answer.status, 200);
    assert.deepEqual({ ...answer.body.pupil, id: undefined },
      { id: undefined, name: 'Ann de Vries', class: '2A', journalId: 'ann' });
    await context.close();
  });

  test('a pupil of no class yet waits for the teacher', async () => {
    const { context, page } = await signIn('nieuw');
    await page.waitForSelector('text=Nog niet in een klas');
    assert.equal((await me(page)).status, 401);
    await context.close();
  });

  test('login cards still work beside it', async () => {
    const c = new Client(weeg.url);
    const r = await c.post('/api/login', { code: codes.Bram });
    assert.equal(r.status, 200);
    assert.equal(r.json.pupil.name, 'Bram');
  });
});

// --- A provider that forges: it sends the browser straight back, and its
// token endpoint answers whatever token the test asks for.
describe('a forging provider', () => {
  let provider, weeg;
  before(async () => {
    provider = await startProvider();
    providers.push({ closeAllConnections() {}, close: provider.close });
    weeg = await startServer(newStore(), schoolFlags(provider.issuer));
  });
  after(() => weeg.stop());

  async function attempt(start = '/aanmelden/school') {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(weeg.url + start);
    await page.waitForLoadState('load');
    const text = await page.locator('body').textContent();
    const status = (await context.request.get(weeg.url + '/api/me')).status();
    await context.close();
    return { signedIn: status === 200, refused: text.includes('Aanmelden via school is niet gelukt') };
  }

  test('a right token signs in; every forged one is refused with nobody signed in', async () => {
    provider.mode = 'right';
    const first = provider.nonces.size;
    assert.deepEqual(await attempt(), { signedIn: true, refused: false });
    assert.equal(provider.nonces.size, first, 'the code was exchanged');
    assert.equal(await signInOnce(weeg.url), true, 'without a browser, as the benchmark signs in');
    // The nonce of a sign-in that is over, sent again.
    provider.oldNonce = provider.lastNonce;
    for (const m of ['wrong aud', 'expired', 'replayed nonce', 'alg none', 'HS256 with the public key']) {
      provider.mode = m;
      assert.deepEqual(await attempt(), { signedIn: false, refused: true }, m);
    }
    provider.mode = 'right';
    assert.deepEqual(await attempt('/aanmelden/school/terug?code=abc&state=forged'),
      { signedIn: false, refused: true }, 'a wrong state');
  });

  test('keys that rotate: the new key fetched, the old refused after rotation', async () => {
    provider.mode = 'right';
    provider.published = ['b'];
    provider.signWith = 'b';
    assert.deepEqual(await attempt(), { signedIn: true, refused: false });
    provider.signWith = 'a';
    assert.deepEqual(await attempt(), { signedIn: false, refused: true });
    assert.match(weeg.stderr, /names a key the provider does not publish/);
  });
});
