#!/usr/bin/python3
"""A new build of the installed page published on its host: how the worker
takes it, whole, while the build before still plays."""
import json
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
from kept_copy import (GAME_FOLDER, STORAGE, WORKER, WORKER_STATE, SlowHost, check_kept, game_requests,  # noqa: E402
                       hold, kept_name, let_go, open_menu, sha256_of, site_with_page, wait_for_worker)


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


# Builds a release would bring after the first (A): the Fullscreen button
# in another colour, and a module that says which build it is.
BUTTON = "background: #1c2233;"
LATER_BUILDS = {"B": ("background: #7a2a2a;", "rgb(122, 42, 42)"),
                "C": ("background: #2a6a3a;", "rgb(42, 106, 58)")}


def make_build(s, page, letter):
    folder = os.path.join(s.base, "build-" + letter.lower())
    shutil.copytree(page, folder)
    path = os.path.join(folder, "index.html")
    with open(path) as f:
        html = f.read()
    check(BUTTON in html, "no %r in index.html to change" % BUTTON)
    with open(path, "w") as f:
        f.write(html.replace(BUTTON, LATER_BUILDS[letter][0]))
    path = os.path.join(folder, "orvanel.wasm")
    with open(path, "rb") as f:
        wasm = f.read()
    with open(path, "wb") as f:
        f.write(with_custom_section(wasm, b"orvanel-test-build", letter.encode()))
    subprocess.run([sys.executable, os.path.join(ROOT, "web", "stamp_build.py"), folder], check=True)
    return folder


def publish(source, folder, but=()):
    """Copies a build over the one the host serves, file by file, each
    whole under its name; the files named in `but` are left as they were,
    as on a host halfway through publishing."""
    for name in os.listdir(source):
        if name in but:
            continue
        shutil.copy(os.path.join(source, name), os.path.join(folder, name + ".new"))
        os.replace(os.path.join(folder, name + ".new"), os.path.join(folder, name))


def shown_build(s, label):
    """Which build the page shows ("A", "B" or "C"), checking that its page
    and its module are the same one's."""
    button = s.elements()["fullscreen"]["background"]
    modules = s.run("window.orvanelProbe.modules")
    page = next((letter for letter, (_, shown) in LATER_BUILDS.items() if button == shown), "A")
    check(len(modules) == 1, "%s: the page compiled %d modules" % (label, len(modules)))
    module = modules[0] or "A"
    print("%s: the page is build %s (Fullscreen in %s), the module build %s" % (label, page, button, module))
    check(page == module, "%s: the page of build %s runs the module of build %s" % (label, page, module))
    return page


def menu_after_take_over(s, label):
    """The menu of a page that may first ask a newer build to take over
    and load afresh from it; returns the build it shows."""
    def module_loaded():
        try:
            return s.run("window.orvanelProbe.modules.length") == 1
        except TestFailure:
            return False  # between two documents: the old page hands over and reloads
    s.wait_until(module_loaded, "%s: the page's module" % label, 120)
    s.wait_frames(1, timeout=120)
    s.wait_for(is_menu, "%s: the menu" % label, timeout=120)
    return shown_build(s, label)


def mark_take_over(s):
    """Where a take-over about to begin starts in what Chromium tells of its
    workers and of the page's responses, for check_take_over."""
    s.game.call("watchWorkers")
    return len(s.game.call("workerChanges")), len(s.game.call("responses"))


def check_take_over(s, mark, label):
    """The take-over since `mark` as Chromium made it: every file of the
    game but the page that the browser asked for meanwhile (its own
    requests for the manifest and the icons among them) came from the kept
    copy by the worker's routes, reaching no worker; and the worker taken
    over from, once stopped after the page that asks for the take-over
    arrived, was never started again until it was done with. Every such
    start would hold the take-over up until that worker fell idle again,
    half a minute later."""
    changes_at, responses_at = mark
    base = s.url + GAME_FOLDER

    def files():
        return [r for r in s.game.call("responses")[responses_at:]
                if r["url"].startswith(base) and r["type"] != "Document"]
    asked = s.wait_until(files, "%s: the browser to ask for the manifest or an icon" % label)
    print("%s: the browser asked for %s" % (label, ", ".join(
        "%s (%s)" % (r["url"][len(base):], (r["route"] or {}).get("actualSourceType", "no route")) for r in asked)))
    unrouted = [r["url"][len(base):] for r in asked
                if r["status"] != 200 or (r["route"] or {}).get("actualSourceType") != "cache"]
    check(not unrouted, "%s: the kept copy's routes did not answer %s" % (label, unrouted))

    # Before the page arrived, the old worker may have stopped on its own, idle.
    arrived = min(r["at"] for r in s.game.call("responses")[responses_at:]
                  if r["url"].startswith(base) and r["type"] == "Document")
    changes = s.game.call("workerChanges")[changes_at:]
    old = {c["version"] for c in changes if c["status"] == "activated"} & \
        {c["version"] for c in changes if c["status"] == "redundant"}
    check(old, "%s: no worker in use was done with" % label)
    for version in old:
        states = [c["running"] for c in changes if c["version"] == version and c["at"] >= arrived]
        print("%s: the worker taken over from, once the page arrived: %s" % (label, " > ".join(
            state for i, state in enumerate(states) if i == 0 or states[i - 1] != state)))
        after_stop = states[states.index("stopped"):] if "stopped" in states else []
        check("starting" not in after_stop, "%s: the worker taken over from was started again after it "
              "was stopped for the take-over, which then waited for it to fall idle" % label)


def check_copy(s, build, label):
    """Cache Storage holds the build in the folder `build` whole, byte for
    byte, under its name, whatever else it holds."""
    kept = s.run(STORAGE).get(kept_name(s, build), {})
    base = s.url + GAME_FOLDER
    want = {base + n: sha256_of(os.path.join(build, n)) for n in os.listdir(build) if n != WORKER}
    wrong = sorted(u.replace(base, "") for u in set(want) | set(kept) if want.get(u) != kept.get(u))
    print("%s: its copy holds %d files" % (label, len(kept)))
    check(not wrong, "%s: its copy differs from the build in %s" % (label, wrong))


def wait_for_waiting(s, what):
    """Waits until a newer build's worker has kept its files and waits to
    take over."""
    s.wait_until(lambda: (s.run(WORKER_STATE) or {}).get("waiting") == "installed", what)


# Asks the browser to look for a newer worker, as every page does once its
# game runs (and the browser does on its own now and then).
LOOK_FOR_UPDATE = "navigator.serviceWorker.getRegistration().then((r) => { r.update(); return true; })"


# How a new build reaches the host: whole, or caught halfway through
# publishing, with the new worker and page already up and the module still
# the old build's for one visit.
PUBLISHING = [
    ("whole", ()),
    ("halfway", ("orvanel.wasm",)),
]


def test_update():
    """A new build published on a host that lets browsers keep files for ten
    minutes: the visit after it may still show the old one, the second shows
    the new one, whole, and plays; the storage then holds the new build
    alone, and only the files that changed crossed the network again. Caught
    halfway through publishing, the host serves a module that is not the
    new build's: the new worker keeps none of it and waits for no visit, and
    the old build plays on, kept whole; once the rest is published, the
    next visit keeps the new build whole."""
    for label, held_back in PUBLISHING:
        print("-- the new build published %s" % label)
        with BrowserSession("update_" + label, ARGS.page) as s:
            site, folder = site_with_page(s)
            s.serve(site, max_age=600)
            open_menu(s)
            wait_for_worker(s)
            check(shown_build(s, "first visit") == "A", "the first visit shows build B before it is published")
            build_b = make_build(s, ARGS.page, "B")

            if held_back:
                publish(build_b, folder, but=held_back)
                before = len(s.server.requests)
                open_menu(s)
                check(shown_build(s, "halfway: a visit") == "A", "halfway: the visit does not show build A")

                def install_ended():
                    asked = [p for m, p, _ in game_requests(s)[before:] if m == "GET"]
                    state = s.run(WORKER_STATE) or {}
                    return (all(n in asked for n in ("service-worker.js",) + held_back)
                            and not state.get("installing") and not state.get("waiting"))
                s.wait_until(install_ended, "halfway: the new worker to try the host's files and give up")
                check((s.run(WORKER_STATE) or {}).get("active") == "activated",
                      "halfway: the old build's worker is not the one in use")
                check_kept(s, ARGS.page, "halfway: the new worker gave up")

            publish(build_b, folder)
            before = len(s.server.requests)
            open_menu(s)  # the player comes back: a new tab
            shown = [shown_build(s, "first visit after the new build")]
            # Meanwhile the browser finds the new worker and installs it.
            s.wait_until(lambda: shown[-1] == "B" or (s.run(WORKER_STATE) or {}).get("waiting") == "installed",
                         "the new build to be installed beside the old one")
            check_copy(s, build_b, "the new build, installed")
            if held_back:
                continue  # from here on as when it was published whole

            take_over = mark_take_over(s) if shown[-1] == "A" else None
            s.reload()  # the second visit: the same tab, where the old page is still open
            shown.append(menu_after_take_over(s, "second visit after the new build"))
            check(shown[-1] == "B", "the second visit after the new build still shows the old one")
            if take_over:
                check_take_over(s, take_over, "the second visit")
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


# What happens while the browser keeps build C, its module held back by a
# slow host: a visit lets B take over; or B belongs to the release before,
# whose take-over deletes every other build's copy, C's included (done here
# by the test), and C, kept to no one, must fail and be kept again later.
WHILE_C_IS_KEPT = [
    ("B takes over", False),
    ("B of the release before takes over", True),
]


def test_update_while_waiting():
    """A third build (C) published while the second (B) waits to take over,
    on a host slow to send C's module: while the browser keeps C, a visit
    lets B take over. C's copy survives it and C waits in turn, whole; where
    the copy is lost all the same, C does not wait with what it wrote to no
    one, and is kept again (by the browser, or at the next visit). With the
    server gone the visit after plays C, whole, kept alone."""
    for label, copy_lost in WHILE_C_IS_KEPT:
        print("-- while C is kept, %s" % label)
        with BrowserSession("update_while_waiting_%d" % copy_lost, ARGS.page) as s:
            site, folder = site_with_page(s)
            s.serve(site, handler=SlowHost)
            open_menu(s)
            wait_for_worker(s)
            build_b = make_build(s, ARGS.page, "B")
            publish(build_b, folder)
            open_menu(s)
            wait_for_waiting(s, "build B to wait beside A")

            build_c = make_build(s, ARGS.page, "C")
            hold(s.server, "orvanel.wasm")
            publish(build_c, folder)
            s.run(LOOK_FOR_UPDATE)
            others = len(os.listdir(build_c)) - 2  # all but the worker and the module

            def c_half_kept():
                kept = s.run(STORAGE).get(kept_name(s, build_c), {})
                return len(kept) == others and s.server.asked
            s.wait_until(c_half_kept, "build C to be kept but for its module, which the host holds back")

            open_menu(s)  # a visit, where B takes over
            check(menu_after_take_over(s, "the visit while C is being kept") == "B",
                  "the visit while C is being kept does not show B")
            if copy_lost:
                s.run("caches.delete(%s)" % json.dumps(kept_name(s, build_c)))
            let_go(s.server)

            def settled():
                state = s.run(WORKER_STATE) or {}
                return state if state.get("waiting") == "installed" or not state.get("installing") else None
            if not s.wait_until(settled, "build C's install to end").get("waiting"):
                check(copy_lost, "build C gave up, though nothing but B's take-over came while it was kept")
                print("build C, its copy lost, gave up; the next visit keeps it again")
                open_menu(s)
                wait_for_waiting(s, "build C to wait beside B")
            check_copy(s, build_c, "build C, waiting")

            s.stop_server()
            take_over = mark_take_over(s)
            open_menu(s)  # offline: C takes over
            check(menu_after_take_over(s, "offline, the next visit") == "C",
                  "offline, the next visit does not show C")
            check_take_over(s, take_over, "offline, the next visit")
            start_run(s, "click")
            check_kept(s, folder, "offline, with C in use")


def test_update_two_tabs():
    """A tab still loading (it has its script, not yet its module) when
    another tab lets the new build take over: the first plays the old build
    whole, the other the new one, and the storage then keeps the new one
    alone and whole, though its copy lost a file while it waited."""
    with BrowserSession("update_two_tabs", ARGS.page) as s:
        site, folder = site_with_page(s)
        s.serve(site)
        open_menu(s)
        wait_for_worker(s)
        s.open_page(path=GAME_FOLDER, tab="slow", hold_module=True)
        s.wait_until(lambda: s.run("window.orvanelProbe.moduleHeld"), "the slow tab to reach its module")

        build_b = make_build(s, ARGS.page, "B")
        publish(build_b, folder)
        s.use_tab("main")
        s.reload()  # a visit that finds B and keeps it
        check(menu_after_take_over(s, "the visit that finds B") == "A", "the visit that finds B shows B")
        wait_for_waiting(s, "build B to wait beside A")
        # Meanwhile storage loses a file of B's copy; B takes it again as it
        # takes over, from A's copy while that is still there.
        s.run("caches.open(%s).then((c) => c.delete('icon-512.png'))" % json.dumps(kept_name(s, build_b)))

        take_over = mark_take_over(s)
        open_menu(s, tab="third")  # a visit where B takes over
        check(menu_after_take_over(s, "the tab where B takes over") == "B", "the tab where B takes over shows A")
        check_take_over(s, take_over, "the tab where B takes over")

        s.use_tab("slow")
        s.run("window.orvanelProbe.releaseModule()")
        s.wait_frames(1, timeout=120)
        s.wait_for(is_menu, "the slow tab's menu", timeout=120)
        check(shown_build(s, "the slow tab") == "A", "the slow tab does not show the build it started with")
        start_run(s, "click")
        check_kept(s, folder, "after the take-over")


if __name__ == "__main__":
    sys.exit(main(globals()))
