// Keeps the page's files for use without a network after the first visit.
// The build stamps the version and the file list; a new version is a new
// cache. A new version waits until the page asks for it (the user's reload,
// never during a download), so that a running page never meets the files of
// another version; the old cache goes once the new one is active.
const CACHE = 'kestrelwing-@VERSION@';
const FILES = [@FILES@];

// From the network, never from the HTTP cache: a host that caches files for
// long would otherwise fill the new version's cache with old files.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' })))));
});

self.addEventListener('message', (event) => {
  if (event.data === 'apply-update') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('kestrelwing-') && k !== CACHE)
      .map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// The cached copy first: the files of one version never change.
self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((hit) => hit ?? fetch(request)));
});
