// Keeps this build for offline play (written by cmake/web_stamp.cmake: the version is made of the
// build's files). A new build installs beside the kept one and takes over at once; the running page
// keeps the one it started with, so the next start plays the new build.
const VERSION = '@TY_BUILD_VERSION@';
const CACHE = 'tumbleyard-' + VERSION;
const FILES = [
  './',
@TY_BUILD_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(CACHE)
      .then((cache) => cache.addAll(FILES.map((f) => new Request(f, {cache: 'reload'}))))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith('tumbleyard-') && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

// The build's own files come from the kept copy (the query string of a start holds its flags, not
// another file); anything else, such as the promotion server's document, goes to the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  event.respondWith(
    caches.open(CACHE)
      .then((cache) => cache.match(request, {ignoreSearch: true}))
      .then((kept) => kept || fetch(request)));
});
