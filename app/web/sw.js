// The service worker: keeps this build's files in the browser's cache, so that the game starts
// offline after the first visit. scripts/web_pack.py writes the build's list (names, sizes,
// SHA-256) in place of the placeholder below; a new build is a new worker with a new cache.
/* eslint-env serviceworker */
'use strict';

const BUILD = /*@BUILD@*/null;
const CACHE = 'crankset-' + BUILD.version;

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

// A response whose bytes are the build's, or null. The browser's HTTP cache is tried first (the
// page has just downloaded these files); a stale copy there is fetched again from the server.
async function fetchChecked(name, sha256) {
  for (const mode of ['force-cache', 'reload']) {
    const response = await fetch(name, { cache: mode });
    if (!response.ok) continue;
    const digest = hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
    if (digest === sha256) return response;
  }
  return null;
}

async function precache() {
  const cache = await caches.open(CACHE);
  for (const [name, file] of Object.entries(BUILD.files)) {
    const response = await fetchChecked(name, file.sha256);
    // A half-cached build would start offline and then fail: install nothing instead.
    if (!response) throw new Error('crankset: ' + name + ' does not match this build; not cached');
    await cache.put(name, response);
  }
  await cache.put('build.json', new Response(JSON.stringify(BUILD), { headers: { 'Content-Type': 'application/json' } }));
}

self.addEventListener('install', (event) => {
  event.waitUntil(precache().then(() => self.skipWaiting()));
});

// Older builds' caches go once this one is in charge.
self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys()) {
      if (key.startsWith('crankset-') && key !== CACHE) await caches.delete(key);
    }
    await self.clients.claim();
  })());
});

// The build's files come from the cache; the page itself whatever its query string
// (?seed=1&autoplay is still index.html). Everything else goes to the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const key = request.mode === 'navigate' ? 'index.html' : request;
    const cached = await cache.match(key, { ignoreSearch: request.mode === 'navigate', ignoreVary: true });
    return cached || fetch(request);
  })());
});
