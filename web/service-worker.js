// Keeps one build of the game in the browser's Cache Storage, so that the
// installed page starts and plays with no network at all, and takes each new
// build whole: a page and a module from two builds never meet.
//
// The build writes BUILD (a name made from the content of every file) and
// FILES (each file's SHA-256) below, so a new build is a new worker script:
// the browser notices it on a visit and installs it beside the one in use.
"use strict";

const BUILD = "";
const FILES = {};

// Named for the page's folder too: two copies of the game on one host (a
// release and a test build, say) keep out of each other's storage.
const PREFIX = "orvanel " + self.registration.scope + " ";
const CACHE = PREFIX + BUILD;
const FOLDER = new URL(self.registration.scope).pathname;

async function sha256(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
}

// The bytes as stored: with their type, and their length, which the page's
// loading bar counts against.
function stored(bytes, type) {
  const headers = { "Content-Length": String(bytes.byteLength) };
  if (type) headers["Content-Type"] = type;
  return new Response(bytes, { headers });
}

// Stores this build's `name` from the first of `sources` that holds its
// bytes (what the page handed over on a first visit, or an unchanged file
// of the build before), else from the server. The server's copy is fetched
// past the browser's HTTP cache, which may still hold the build before; and
// checked, since a host halfway through publishing a build serves two.
async function keep(cache, name, sources) {
  for (const source of sources) {
    const kept = await source.match(name);
    if (!kept) continue;
    const bytes = await kept.arrayBuffer();
    if ((await sha256(bytes)) === FILES[name]) {
      return cache.put(name, stored(bytes, kept.headers.get("Content-Type")));
    }
  }
  const response = await fetch(name, { cache: "reload" });
  if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
  const bytes = await response.arrayBuffer();
  if ((await sha256(bytes)) !== FILES[name]) throw new Error(`${name} on the server is not build ${BUILD}`);
  return cache.put(name, stored(bytes, response.headers.get("Content-Type")));
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const sources = [cache];
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) sources.push(await caches.open(name));
    }
    try {
      await Promise.all(Object.keys(FILES).map((name) => keep(cache, name, sources)));
    } catch (error) {
      // Half a build is no use: the next visit tries again from the start.
      await caches.delete(CACHE);
      throw error;
    }
  })());
});

// Once this build is the one in use, the one before goes: the browser keeps
// a single copy of the game.
self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
  })());
});

// A page of the build before, starting while this one waits, asks it to
// take over before it loads any of the game, then loads afresh from it.
self.addEventListener("message", (event) => {
  if (event.data === "take over") self.skipWaiting();
});

// The page's files come from the kept copy; anything else, or a file that
// storage somehow lost, from the network as usual.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== self.location.origin || !url.pathname.startsWith(FOLDER)) return;
  let name = url.pathname.slice(FOLDER.length);
  if (name === "" && request.mode === "navigate") name = "index.html";
  if (!Object.prototype.hasOwnProperty.call(FILES, name)) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(name))
    .then((kept) => kept || fetch(request)));
});
