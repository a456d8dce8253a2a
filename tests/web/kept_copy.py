"""The installed page's service worker as the tests see it: a host that serves
the page from a folder of its own (or is slow to send some files), the
worker's state and what it keeps in Cache Storage, and the builds it names."""
import hashlib
import os
import re
import shutil
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
# browser_session puts tests/ and tests/e2e/ on the path too.
sys.path.insert(0, HERE)

from harness import check, is_menu  # noqa: E402
import serve_web  # noqa: E402

from web_common import ARGS  # noqa: E402


# Most hosts serve a game from a folder of their own: the page's manifest and
# worker must work there, not only at the host's root.
GAME_FOLDER = "/games/orvanel/"


WORKER = "service-worker.js"


# The page's service worker, as the page sees it.
WORKER_STATE = """navigator.serviceWorker.getRegistration().then((r) => r ? {
  active: r.active && r.active.state, waiting: r.waiting && r.waiting.state,
  installing: r.installing && r.installing.state, controlled: !!navigator.serviceWorker.controller } : null)"""


# Everything in the page's Cache Storage: {cache name: {URL: SHA-256}}.
STORAGE = """(async () => {
  const hex = (b) => Array.from(new Uint8Array(b), (x) => x.toString(16).padStart(2, "0")).join("");
  const kept = {};
  for (const name of await caches.keys()) {
    const cache = await caches.open(name);
    kept[name] = {};
    for (const request of await cache.keys()) {
      const bytes = await (await cache.match(request)).arrayBuffer();
      kept[name][request.url] = hex(await crypto.subtle.digest("SHA-256", bytes));
    }
  }
  return kept;
})()"""


def site_with_page(s, page=None):
    """A host's folder holding a copy of the page (or of `page`) in
    GAME_FOLDER; returns the host's folder and the page's."""
    site = os.path.join(s.base, "site")
    folder = os.path.join(site, *GAME_FOLDER.strip("/").split("/"))
    shutil.copytree(page or ARGS.page, folder)
    return site, folder


class SlowHost(serve_web.Handler):
    """A host slow to send some files: a GET of a file that hold() named
    is answered only once let_go() is called, so a test chooses what
    happens while the browser waits for it."""

    def do_GET(self):
        if self.path in getattr(self.server, "held", ()):
            with self.server.lock:
                self.server.asked.append(self.path)
            self.server.go.wait(300)
        super().do_GET()


def hold(server, *names):
    """From now on the SlowHost `server` holds back these files of the page."""
    server.held = {GAME_FOLDER + name for name in names}
    server.asked = []
    server.go = threading.Event()


def let_go(server):
    server.go.set()


def open_menu(s, path=GAME_FOLDER, url=None, tab="main"):
    s.open_page(path=path, url=url, tab=tab)
    s.wait_frames(1, timeout=120)
    return s.wait_for(is_menu, "the menu", timeout=120)


def wait_for_worker(s, what="the service worker to keep the game"):
    """Waits until the page's worker is the active one: it activates only
    once it has kept every file."""
    return s.wait_until(lambda: (s.run(WORKER_STATE) or {}).get("active") == "activated", what)


def kept_name(s, folder):
    """The name of the cache that keeps the build in `folder`."""
    return "orvanel %s%s %s" % (s.url, GAME_FOLDER, build_of(folder))


def build_of(folder):
    with open(os.path.join(folder, WORKER)) as f:
        return re.search(r'^const BUILD = "([0-9a-f]+)";', f.read(), re.M).group(1)


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_kept(s, folder, label):
    """Cache Storage holds one copy of the game: every file of `folder` but
    the worker, byte for byte, in one cache named for its build."""
    kept = s.run(STORAGE)
    check(len(kept) == 1, "%s: Cache Storage holds %d caches: %s" % (label, len(kept), sorted(kept)))
    name, files = next(iter(kept.items()))
    base = s.url + GAME_FOLDER
    want = {base + n: sha256_of(os.path.join(folder, n)) for n in os.listdir(folder) if n != WORKER}
    wrong = sorted(u.replace(base, "") for u in set(want) | set(files) if want.get(u) != files.get(u))
    print("%s: Cache Storage holds %r with %d files" % (label, name, len(files)))
    check(not wrong, "%s: the kept copy differs from %s in %s" % (label, folder, wrong))
    check(name.endswith(" " + build_of(folder)), "%s: the cache %r is not named for build %s"
          % (label, name, build_of(folder)))


def game_requests(s):
    """The server's log, in order, with GAME_FOLDER taken off the paths."""
    return [(m, p[len(GAME_FOLDER):] if p.startswith(GAME_FOLDER) else p, code) for m, p, code in s.server.requests]
