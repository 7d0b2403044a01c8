// A small OpenID Provider of the tests' own, on 127.0.0.1: it signs the
// browser in at once (no login page) and its token endpoint answers with
// the ID token `mode` asks for, right or forged, so that every refusal can
// be shown and a sign-in timed without a browser.
import crypto from 'node:crypto';
import http from 'node:http';

const b64 = (x) => Buffer.from(typeof x === 'string' ? x : JSON.stringify(x)).toString('base64url');

export async function startProvider() {
  const keys = {
    a: crypto.generateKeyPairSync('rsa', { modulusLength: 2048 }),
    b: crypto.generateKeyPairSync('rsa', { modulusLength: 2048 }),
  };
  const nonces = new Map();  // code -> the nonce of its sign-in
  const p = { issuer: '', mode: 'right', published: ['a'], signWith: 'a', oldNonce: '', subject: 'juf',
    roles: ['teacher'], nonces };
  const jwk = (name) => ({ ...keys[name].publicKey.export({ format: 'jwk' }), kid: name, use: 'sig', alg: 'RS256' });
  function token(nonce) {
    const now = Math.floor(Date.now() / 1000);
    const claims = { iss: p.issuer, aud: 'weegklas', sub: p.subject, nonce, exp: now + 300, iat: now,
      name: p.subject, roles: p.roles };
    if (p.mode === 'wrong aud') claims.aud = 'another-app';
    if (p.mode === 'expired') { claims.exp = now - 3600; claims.iat = now - 7200; }
    if (p.mode === 'replayed nonce') claims.nonce = p.oldNonce;
    if (p.mode === 'alg none') return `${b64({ alg: 'none', kid: 'a' })}.${b64(claims)}.`;
    if (p.mode === 'HS256 with the public key') {
      const head = `${b64({ alg: 'HS256', kid: 'a' })}.${b64(claims)}`;
      const key = keys.a.publicKey.export({ type: 'spki', format: 'pem' });
      return `${head}.${crypto.createHmac('sha256', key).update(head).digest('base64url')}`;
    }
    const head = `${b64({ alg: 'RS256', kid: p.signWith })}.${b64(claims)}`;
    return `${head}.${crypto.sign('sha256', Buffer.from(head), keys[p.signWith].privateKey).toString('base64url')}`;
  }
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, p.issuer);
    const json = (o) => { res.setHeader('Content-Type', 'application/json'); res.end(JSON.stringify(o)); };
    if (url.pathname === '/.well-known/openid-configuration') {
      return json({ issuer: p.issuer, authorization_endpoint: `${p.issuer}/auth`, token_endpoint: `${p.issuer}/token`,
        jwks_uri: `${p.issuer}/jwks`, code_challenge_methods_supported: ['S256'] });
    }
    if (url.pathname === '/jwks') return json({ keys: p.published.map(jwk) });
    if (url.pathname === '/auth') {
      const code = crypto.randomBytes(8).toString('hex');
      nonces.set(code, url.searchParams.get('nonce'));
      const back = new URL(url.searchParams.get('redirect_uri'));
      back.searchParams.set('code', code);
      back.searchParams.set('state', url.searchParams.get('state'));
      res.writeHead(302, { Location: back.href });
      return res.end();
    }
    if (url.pathname === '/token') {
      let body = '';
      req.on('data', (d) => { body += d; });
      return req.on('end', () => {
        const code = new URLSearchParams(body).get('code');
        const nonce = nonces.get(code);
        nonces.delete(code);
        json({ id_token: token(nonce), token_type: 'Bearer', access_token: 'x' });
        p.lastNonce = nonce;
      });
    }
    res.statusCode = 404;
    return res.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  p.issuer = `http://127.0.0.1:${server.address().port}`;
  p.close = () => { server.closeAllConnections(); server.close(); };
  return p;
}

// One sign-in without a browser: to weegklas, to the provider, back, with
// the cookie weegklas set for it. Resolves to whether a session cookie came.
export async function signInOnce(weegUrl) {
  const get = (url, cookie) => new Promise((resolve, reject) => {
    const r = http.get(url, { headers: cookie ? { Cookie: cookie } : {} }, (res) => {
      res.resume();
      res.on('end', () => resolve(res));
    });
    r.on('error', reject);
  });
  const start = await get(`${weegUrl}/aanmelden/school`);
  const pending = (start.headers['set-cookie'] || []).map((c) => c.split(';')[0]).join('; ');
  const back = await get(start.headers.location);
  const done = await get(back.headers.location, pending);
  return (done.headers['set-cookie'] || []).some((c) => /^weegklas=[^;]+/.test(c));
}
