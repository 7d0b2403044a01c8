// Keeps the page working offline: the network first (so a new version is
// seen at once), the copy kept from the last visit when there is none.
const CACHE = 'weeg-@WEEG_VERSION@';
const FILES = ['./', 'index.html', 'weegcln.html', 'weeg.js', 'weeg.wasm', 'weeg-start.js', ...JSON.parse('@WEEG_PAGE_SCRIPTS@'),
  'weeg.css', 'klas.css', 'audio-worklet.js', 'manifest.webmanifest', 'icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('weeg-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// Only the page's own files: what else the same server answers (the class
// server's answers, its teacher's pages with pupils' names and codes) is
// never kept on the device.
const OURS = new Set(FILES.map((f) => new URL(f, self.registration.scope).pathname));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin || !OURS.has(url.pathname)) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(request, copy));
    }
    return response;
  }).catch(() => caches.match(request, { ignoreSearch: true }).then((hit) => hit || Response.error())));
});
