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

// Which came first, as build names (hashes) cannot tell: every file kept
// carries its build's place in the order the builds began to install here,
// one more than any build kept when this one began. A build that takes over
// then deletes the builds before it, never a newer one being filled beside it.
const ORDER = "Orvanel-Install-Order";

// The bytes as stored: with their type, their length (which the page's
// loading bar counts against), and their build's place.
function stored(bytes, type, order) {
  const headers = { "Content-Length": String(bytes.byteLength), [ORDER]: String(order) };
  if (type) headers["Content-Type"] = type;
  return new Response(bytes, { headers });
}

// A kept build's place: the highest its files carry; 0 for files kept by a
// release that recorded none, so older than any that does; null for a
// cache with nothing in it yet.
async function orderOf(cache) {
  const kept = await cache.matchAll();
  if (kept.length === 0) return null;
  return Math.max(...kept.map((response) => Number(response.headers.get(ORDER)) || 0));
}

// Every other build of the game kept here: { name, cache, order }.
async function otherBuilds() {
  const found = [];
  for (const name of await caches.keys()) {
    if (!name.startsWith(PREFIX) || name === CACHE) continue;
    const cache = await caches.open(name);
    found.push({ name, cache, order: await orderOf(cache) });
  }
  return found;
}

// Stores this build's `name` from the first of `sources` that holds its
// bytes (what the page handed over on a first visit, or an unchanged file
// of the build before), else from the server. The server's copy is fetched
// past the browser's HTTP cache, which may still hold the build before; and
// checked, since a host halfway through publishing a build serves two.
async function keep(cache, name, sources, order) {
  for (const source of sources) {
    const kept = await source.match(name);
    if (!kept) continue;
    const bytes = await kept.arrayBuffer();
    if ((await sha256(bytes)) === FILES[name]) {
      return cache.put(name, stored(bytes, kept.headers.get("Content-Type"), order));
    }
  }
  const response = await fetch(name, { cache: "reload" });
  if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
  const bytes = await response.arrayBuffer();
  if ((await sha256(bytes)) !== FILES[name]) throw new Error(`${name} on the server is not build ${BUILD}`);
  return cache.put(name, stored(bytes, response.headers.get("Content-Type"), order));
}

// The files of this build that its cache, as it stands under its name now,
// does not hold: all of them if something deleted it.
async function missing() {
  const lost = [];
  for (const name of Object.keys(FILES)) {
    if (!(await caches.match(name, { cacheName: CACHE }))) lost.push(name);
  }
  return lost;
}

// A URL pattern that matches `text` and nothing else.
function literally(text) {
  return text.replace(/[\\:*?+(){}]/g, "\\$&");
}

// Routes by which the browser reads the page's files, all but the page
// itself, straight from this build's copy while the build is in use,
// without waking this worker (Chromium does); a file the copy lost comes
// from the network, as with the fetch handler below. They matter as a page
// of this build asks a newer one to take over: the browser's own requests
// for the manifest and the icons come just then, and in Chromium each one
// that reaches this worker while it is stopped for the take-over starts it
// again, and the take-over then waits for it to fall idle, half a minute
// later. The page itself stays with the fetch handler: it is kept as
// index.html, not under the folder's address that a visit asks for.
function routes() {
  return Object.keys(FILES).filter((name) => name !== "index.html").map((name) => ({
    condition: { urlPattern: new URLPattern({ pathname: literally(FOLDER + name), baseURL: self.location.href }) },
    source: { cacheName: CACHE },
  }));
}

self.addEventListener("install", (event) => {
  // Without the routes the fetch handler serves the same files, only slower
  // to take over: a browser that refuses them still installs the build.
  if (event.addRoutes) {
    try {
      event.waitUntil(event.addRoutes(routes()).catch(() => {}));
    } catch (refused) {}
  }
  event.waitUntil((async () => {
    const others = await otherBuilds();
    const cache = await caches.open(CACHE);
    const order = 1 + Math.max(await orderOf(cache) || 0, ...others.map((other) => other.order || 0));
    try {
      const sources = [cache].concat(others.map((other) => other.cache));
      await Promise.all(Object.keys(FILES).map((name) => keep(cache, name, sources, order)));
      // A worker of an older release, taking over meanwhile, deletes every
      // other build's cache, this one included, and what is written after
      // that is written to no one: a build kept so would play nowhere.
      const lost = await missing();
      if (lost.length) throw new Error(`build ${BUILD} lost ${lost.join(", ")} while it was kept`);
    } catch (error) {
      // Half a build is no use: the next visit tries again from the start.
      await caches.delete(CACHE);
      throw error;
    }
  })());
});

// Once this build is the one in use, the ones before it go: the browser
// keeps a single copy of the game. A newer build may be installing beside
// it (published while this one waited); its copy stays. What this build's
// own copy lost since its install is taken again first, from the others
// while they are still there, or from the server; offline, what cannot be
// taken comes from the network when asked, as before.
self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    const others = await otherBuilds();
    const cache = await caches.open(CACHE);
    const order = await orderOf(cache);
    const sources = others.map((other) => other.cache);
    await Promise.allSettled((await missing()).map((name) => keep(cache, name, sources, order || 0)));
    // Read after the list above: an install that began before it shows here.
    const newer = self.registration.installing;
    for (const other of others) {
      const older = other.order !== null && order !== null && other.order < order;
      if (!newer || older) await caches.delete(other.name);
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
  // Looked up by name, so that a cache deleted meanwhile is not made again, empty.
  event.respondWith(caches.match(name, { cacheName: CACHE }).then((kept) => kept || fetch(request)));
});
