// Keeps the page working offline: the network first (so a new version is
// seen at once), the copy kept from the last visit when there is none.
const CACHE = 'weeg-@WEEG_VERSION@';
const FILES = ['./', 'index.html', 'weegcln.html', 'weeg.js', 'weeg.wasm', 'weeg-page.js', 'touch-keys.js', 'klas.js',
  'weeg.css', 'klas.css',
  'audio-worklet.js', 'manifest.webmanifest', 'icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('weeg-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  // The class server's answers (who is signed in, the class's list) are
  // the server's of this moment, never an old copy.
  if (/^\/(api|k)\//.test(url.pathname)) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(request, copy));
    }
    return response;
  }).catch(() => caches.match(request, { ignoreSearch: true }).then((hit) => hit || Response.error())));
});
