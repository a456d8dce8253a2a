#!/usr/bin/python3
"""The page installed as an app: what Chromium and iOS need to install it,
its icons, its first visit kept whole and played with the server gone (in
Chromium and Firefox ESR), and where no worker can run or no storage is
given."""
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# browser_session puts tests/ and tests/e2e/ on the path too.
sys.path.insert(0, HERE)
from browser_session import BrowserSession  # noqa: E402
from harness import check, is_menu  # noqa: E402
from e2e_common import png_size, start_run  # noqa: E402
from web_common import ARGS, main  # noqa: E402
from kept_copy import (GAME_FOLDER, WORKER, WORKER_STATE, check_kept, game_requests, open_menu,  # noqa: E402
                       sha256_of, site_with_page, wait_for_worker)


def check_app_files(s, folder, label):
    """The installed app's own files, the manifest and the icons, as the
    page gets them past the browser's HTTP cache: each byte for byte the
    one in `folder`."""
    for name in ["manifest.webmanifest", "icon-192.png", "icon-512.png", "icon-maskable.png", "apple-touch-icon.png"]:
        got = s.run("fetch(%s, { cache: 'no-store' }).then(async (r) => r.ok ? Array.from(new Uint8Array("
                    "await crypto.subtle.digest('SHA-256', await r.arrayBuffer())), "
                    "(b) => b.toString(16).padStart(2, '0')).join('') : r.status, (e) => String(e))" % json.dumps(name))
        check(got == sha256_of(os.path.join(folder, name)), "%s: %s is not the kept one: %s" % (label, name, got))
    print("%s: the manifest and the icons are the kept copy's" % label)


def test_offline():
    """The first visit fetches the page, its script and its module once
    each, and the worker only after them, which then keeps every file; with
    the server gone altogether, a reload shows the menu and a click starts a
    run, and the app's manifest and icons are still the kept ones."""
    with BrowserSession("offline", ARGS.page) as s:
        site, folder = site_with_page(s)
        s.serve(site)
        open_menu(s)
        wait_for_worker(s)
        log = game_requests(s)
        print("the first visit asked the server for: %s" % ", ".join("%s %s %d" % r for r in log))
        paths = [p for m, p, _ in log if m == "GET"]
        for name in ["", "orvanel.js", "orvanel.wasm"]:
            check(paths.count(name) == 1, "the first visit fetched %r %d times" % (name or "the page",
                                                                                paths.count(name)))
        check(paths.count("index.html") == 0, "the page was fetched again, as index.html")
        check(paths.index(WORKER) > paths.index("orvanel.wasm"),
              "the worker was fetched before the game's module: the first visit waited for it")
        check_kept(s, folder, "after the first visit")

        s.stop_server()
        s.reload()
        s.wait_frames(1, timeout=120)
        s.wait_for(is_menu, "the menu with the server gone", timeout=120)
        check(s.page()["message"] == "", "offline, the page says %r" % s.page()["message"])
        start_run(s, "click")
        print("with the server gone, the reloaded page plays")

        answer = s.game.call("cdp", method="Page.getAppManifest")
        check(answer["errors"] == [] and json.loads(answer["data"] or "{}").get("name") == "Orvanel",
              "offline, Chromium reads no manifest: %s" % answer["errors"])
        check_app_files(s, folder, "offline")


def rgba(path, scale=1):
    """A PNG's pixels as RGBA bytes, each repeated `scale` times across and down."""
    resize = ["-filter", "point", "-resize", "%d%%" % (100 * scale)] if scale != 1 else []
    return subprocess.run(["convert", path] + resize + ["-depth", "8", "rgba:-"], capture_output=True,
                          check=True).stdout


def art_scale(pixels, size, art):
    """The whole scale at which the 64-pixel `art` (RGBA) sits in the middle
    of an opaque black icon of `size` (RGBA pixels): where the art is
    opaque its colours, where it is clear black. None if at no scale."""
    for scale in range(size // 64, 0, -1):
        at = (size - 64 * scale) // 2
        fits = True
        for y in range(0, 64 * scale, scale):
            for x in range(0, 64 * scale, scale):
                a = ((y // scale) * 64 + x // scale) * 4
                alpha = art[a + 3]
                if alpha not in (0, 255):
                    continue  # a glow's edge, blended over black
                i = ((at + y) * size + at + x) * 4
                want = art[a:a + 3] if alpha else b"\0\0\0"
                if pixels[i:i + 3] != want:
                    fits = False
                    break
            if not fits:
                break
        if fits:
            return scale
    return None


def check_icons(page):
    """The page's icons are the desktop icon's art: the plain ones that art
    scaled whole, the maskable and the iOS one opaque, the art at a whole
    scale in the middle, and the maskable one's art inside the circle of
    80 % of its width that a launcher's mask always leaves."""
    desktop = os.path.join(ARGS.desktop_icons, "64x64", "apps", "io.github.orvanel.orvanel.png")
    check(os.path.isfile(desktop), "no desktop icon at %s: run make build" % desktop)
    art = rgba(desktop)
    for name, size in [("icon-192.png", 192), ("icon-512.png", 512)]:
        path = os.path.join(page, name)
        check(png_size(path) == (size, size), "%s is %s, not %dx%d" % (name, png_size(path), size, size))
        check(rgba(path) == rgba(desktop, size // 64), "%s is not the desktop icon's art, %d times over"
              % (name, size // 64))
    for name, size, least in [("icon-maskable.png", 512, 4), ("apple-touch-icon.png", 180, 2)]:
        path = os.path.join(page, name)
        check(png_size(path) == (size, size), "%s is %s, not %dx%d" % (name, png_size(path), size, size))
        pixels = rgba(path)
        check(pixels[3::4] == b"\xff" * (size * size), "%s is not opaque" % name)
        scale = art_scale(pixels, size, art)
        print("%s: the desktop art %s times over, in the middle, on black" % (name, scale))
        check(scale is not None and scale >= least, "%s: the art is not the desktop icon's at %d times or more"
              % (name, least))
    pixels = rgba(os.path.join(page, "icon-maskable.png"))
    centre, safe = 256, 0.4 * 512
    outside = [(x, y) for y in range(512) for x in range(512)
               if (x + 0.5 - centre) ** 2 + (y + 0.5 - centre) ** 2 > safe ** 2
               and pixels[(y * 512 + x) * 4:(y * 512 + x) * 4 + 3] != b"\0\0\0"]
    check(not outside, "the maskable icon draws %d pixels outside its safe circle, first %s"
          % (len(outside), outside[:3]))


# The tags iOS Safari reads for a page added to the home screen.
IOS_TAGS = """(() => {
  const q = (selector, attribute) => { const e = document.querySelector(selector); return e && e[attribute]; };
  return { icon: q('link[rel="apple-touch-icon"]', "href"),
           capable: q('meta[name="apple-mobile-web-app-capable"]', "content"),
           statusBar: q('meta[name="apple-mobile-web-app-status-bar-style"]', "content"),
           title: q('meta[name="apple-mobile-web-app-title"]', "content") };
})()"""


def test_install():
    """Chromium's own check finds nothing against installing the page; the
    manifest says what the installed app needs, resolved in the page's own
    folder; the icons are the game's art; iOS finds its tags."""
    with BrowserSession("install", ARGS.page) as s:
        site, _ = site_with_page(s)
        s.serve(site)
        open_menu(s)
        print("installability before the worker: %s"
              % s.game.call("cdp", method="Page.getInstallabilityErrors")["installabilityErrors"])
        wait_for_worker(s)
        errors = s.game.call("cdp", method="Page.getInstallabilityErrors")["installabilityErrors"]
        check(errors == [], "Chromium will not install the page: %s" % errors)

        answer = s.game.call("cdp", method="Page.getAppManifest")
        base = s.url + GAME_FOLDER
        check(answer["url"] == base + "manifest.webmanifest" and answer["errors"] == [],
              "the manifest at %r: %s" % (answer["url"], answer["errors"]))
        manifest, raw = answer["manifest"], json.loads(answer["data"])
        print("the manifest as Chromium reads it: %s" % json.dumps(manifest, sort_keys=True))
        # The app is this folder's: its start, its scope and its identity.
        want = {"name": "Orvanel", "startUrl": base, "scope": base, "id": base, "display": "kFullscreen",
                "orientation": "LANDSCAPE", "backgroundColor": "rgba(0,0,0,1)", "themeColor": "rgba(0,0,0,1)"}
        wrong = {k: manifest.get(k) for k, v in want.items() if manifest.get(k) != v}
        check(not wrong, "manifest fields %s, want %s" % (wrong, {k: want[k] for k in wrong}))
        check(0 < len(raw.get("short_name", "")) <= 12 and raw.get("description"),
              "no short name of 12 letters at most, or no description: %s" % raw)
        icons = {(i["src"], i["sizes"], i.get("type"), i.get("purpose", "any")) for i in raw["icons"]}
        for icon in [("icon-192.png", "192x192", "image/png", "any"), ("icon-512.png", "512x512", "image/png", "any"),
                     ("icon-maskable.png", "512x512", "image/png", "maskable")]:
            check(icon in icons, "the manifest lists no icon %s: %s" % (icon, sorted(icons)))
        check(sorted(i["url"] for i in manifest["icons"]) == sorted(base + i[0] for i in icons),
              "the icons resolve to %s" % [i["url"] for i in manifest["icons"]])

        tags = s.run(IOS_TAGS)
        print("for iOS: %s" % tags)
        check(tags["icon"] == base + "apple-touch-icon.png", "the apple-touch-icon is %r" % tags["icon"])
        check(tags["capable"] == "yes" and tags["statusBar"] in ("black", "black-translucent"),
              "iOS would not open the page as an app on black: %s" % tags)
        s.check_clean_log()
    check_icons(ARGS.page)


def test_no_worker():
    """Where no service worker can run, the game plays as before and the
    page says nothing: its worker's script missing (a refused registration),
    and a LAN address over plain http (no secure context)."""
    with BrowserSession("no_worker", ARGS.page) as s:
        site, folder = site_with_page(s)
        if os.path.exists(os.path.join(folder, WORKER)):
            os.remove(os.path.join(folder, WORKER))
        s.serve(site)
        open_menu(s)
        start_run(s, "click")
        s.wait_until(lambda: (GAME_FOLDER + WORKER) in [p for _, p, _ in s.server.requests], "the worker's script")
        check(s.page()["message"] == "", "without its worker the page says %r" % s.page()["message"])
        check(s.run(WORKER_STATE) is None, "a worker registered without its script")
        # What the first visit handed over for the worker goes with it.
        s.wait_until(lambda: s.run("caches.keys()") == [], "Cache Storage to be emptied")

        lan = "http://lan.orvanel.test:%d%s" % (s.server.server_address[1], GAME_FOLDER)
        if os.path.exists(os.path.join(ARGS.page, WORKER)):
            shutil.copy(os.path.join(ARGS.page, WORKER), folder)
        asked, said = len(s.server.requests), len(s.log()["console"])
        open_menu(s, url=lan)
        check(s.run("window.isSecureContext") is False, "%s counts as a secure context" % lan)
        start_run(s, "click")
        check(s.page()["message"] == "", "over plain http the page says %r" % s.page()["message"])
        paths = [p for _, p, _ in s.server.requests[asked:]]
        check(GAME_FOLDER + WORKER not in paths, "over plain http the page asked for its worker")
        print("over plain http at %s the page plays and asks for: %s" % (lan, paths))
        errors = [m["text"] for m in s.log()["console"][said:] if m["type"] in ("error", "pageerror", "assert")]
        check(not errors, "over plain http, errors in the console: %s" % errors)


def test_firefox_offline():
    """The offline group's heart in Firefox ESR: once the first visit is
    kept, the page reloads and plays with the server gone, its manifest and
    icons the kept ones."""
    with BrowserSession("firefox_offline", ARGS.page, firefox=True) as s:
        site, folder = site_with_page(s)
        s.serve(site)
        print("browser:", s.start_browser())
        open_menu(s)
        wait_for_worker(s)
        check_kept(s, folder, "after the first visit")
        s.stop_server()
        s.reload()
        s.wait_frames(1, timeout=120)
        s.wait_for(is_menu, "the menu with the server gone", timeout=120)
        start_run(s, "click")
        print("with the server gone, the reloaded page plays")
        check_app_files(s, folder, "offline")


def test_firefox_no_storage():
    """Firefox refusing the page its storage (no service worker, no Cache
    Storage), as a private window may: the game plays as before and the
    page says nothing."""
    with BrowserSession("firefox_no_storage", ARGS.page, firefox=True, no_storage=True) as s:
        print("browser:", s.start_browser())
        open_menu(s, path="/")
        start_run(s, "click")
        refused = s.run("caches.keys().then(() => 'kept', (e) => e.name)")
        check(refused == "SecurityError", "the browser gives the page its storage: %s" % refused)
        check(s.page()["message"] == "", "without storage the page says %r" % s.page()["message"])
        check(s.requested("/service-worker.js") == 0, "the worker's script was fetched, with no storage")
        s.check_clean_log()


if __name__ == "__main__":
    sys.exit(main(globals()))
