#!/usr/bin/python3
"""A new build of the installed page published on its host: how the worker
takes it, whole, while the build before still plays."""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
# browser_session puts tests/ and tests/e2e/ on the path too.
sys.path.insert(0, HERE)
from browser_session import BrowserSession  # noqa: E402
from harness import TestFailure, check, is_menu  # noqa: E402
from e2e_common import start_run  # noqa: E402
from web_common import ARGS, main  # noqa: E402
from kept_copy import (WORKER_STATE, check_kept, game_requests, open_menu, site_with_page,  # noqa: E402
                       wait_for_worker)


def with_custom_section(wasm, name, payload):
    """The module with a custom section appended, which a browser keeps but
    the game never reads."""
    def leb(n):
        out = bytearray()
        while True:
            byte, n = n & 0x7F, n >> 7
            out.append(byte | (0x80 if n else 0))
            if not n:
                return bytes(out)
    body = leb(len(name)) + name + payload
    return wasm + b"\x00" + leb(len(body)) + body


# A second build, as a release would bring: the Fullscreen button in
# another colour, and a module that says which build it is.
BUILD_B_BUTTON = ("background: #1c2233;", "background: #7a2a2a;", "rgb(122, 42, 42)")


def make_build_b(s, page):
    folder = os.path.join(s.base, "build-b")
    shutil.copytree(page, folder)
    path = os.path.join(folder, "index.html")
    with open(path) as f:
        html = f.read()
    check(BUILD_B_BUTTON[0] in html, "no %r in index.html to change" % BUILD_B_BUTTON[0])
    with open(path, "w") as f:
        f.write(html.replace(BUILD_B_BUTTON[0], BUILD_B_BUTTON[1]))
    path = os.path.join(folder, "orvanel.wasm")
    with open(path, "rb") as f:
        wasm = f.read()
    with open(path, "wb") as f:
        f.write(with_custom_section(wasm, b"orvanel-test-build", b"B"))
    subprocess.run([sys.executable, os.path.join(ROOT, "web", "stamp_build.py"), folder], check=True)
    return folder


def publish(source, folder):
    """Copies a build over the one the host serves, file by file, each
    whole under its name."""
    for name in os.listdir(source):
        shutil.copy(os.path.join(source, name), os.path.join(folder, name + ".new"))
        os.replace(os.path.join(folder, name + ".new"), os.path.join(folder, name))


def shown_build(s, label):
    """Which build the page shows ("A" or "B"), checking that its page and
    its module are the same one's."""
    button = s.elements()["fullscreen"]["background"]
    modules = s.run("window.orvanelProbe.modules")
    page = "B" if button == BUILD_B_BUTTON[2] else "A"
    check(len(modules) == 1, "%s: the page compiled %d modules" % (label, len(modules)))
    module = modules[0] or "A"
    print("%s: the page is build %s (Fullscreen in %s), the module build %s" % (label, page, button, module))
    check(page == module, "%s: the page of build %s runs the module of build %s" % (label, page, module))
    return page


def test_update():
    """A new build published on a host that lets browsers keep files for ten
    minutes: the visit after it may still show the old one, the second shows
    the new one, whole, and plays; the storage then holds the new build
    alone, and only the files that changed crossed the network again."""
    with BrowserSession("update", ARGS.page) as s:
        site, folder = site_with_page(s)
        s.serve(site, max_age=600)
        open_menu(s)
        wait_for_worker(s)
        check(shown_build(s, "first visit") == "A", "the first visit shows build B before it is published")

        publish(make_build_b(s, ARGS.page), folder)
        before = len(s.server.requests)
        open_menu(s)  # the player comes back: a new tab
        shown = [shown_build(s, "first visit after the new build")]
        # Meanwhile the browser finds the new worker and installs it.
        s.wait_until(lambda: shown[-1] == "B" or (s.run(WORKER_STATE) or {}).get("waiting") == "installed",
                     "the new build to be installed beside the old one")

        s.reload()  # the second visit: the same tab, where the old page is still open

        def module_loaded():
            try:
                return s.run("window.orvanelProbe.modules.length") == 1
            except TestFailure:
                return False  # between two documents: the old page hands over and reloads
        s.wait_until(module_loaded, "the reloaded page's module", 120)
        s.wait_frames(1, timeout=120)
        s.wait_for(is_menu, "the menu of the second visit", timeout=120)
        shown.append(shown_build(s, "second visit after the new build"))
        check(shown[-1] == "B", "the second visit after the new build still shows the old one")
        start_run(s, "click")

        progress = s.run("window.orvanelProbe.progress")
        values = [v for hidden, v in progress if not hidden and v is not None]
        print("the kept module's bar: %s" % progress)
        check(values == sorted(values) and values[-1] == 0.9 and progress[-1] == [True, 1],
              "the bar did not run from the kept module to the compile and away: %s" % progress)

        wait_for_worker(s, "the new build's worker to be the one in use")
        check_kept(s, folder, "after the update")
        again = [p for m, p, _ in game_requests(s)[before:] if m == "GET"]
        print("the update asked the server for: %s" % ", ".join(again))
        check(again.count("orvanel.wasm") == 1 and again.count("index.html") == 1,
              "the update fetched the new module %d times and the new page %d times"
              % (again.count("orvanel.wasm"), again.count("index.html")))
        check("orvanel.js" not in again, "the update fetched the unchanged orvanel.js again")


if __name__ == "__main__":
    sys.exit(main(globals()))
