#!/usr/bin/python3
"""Figures of the browser build (make web), for bench/RESULTS.md: the page's
size, raw and gzipped, and the time from asking for the page to the game's
first frame, in Debian's headless Chromium with WebGL 2 in software.

    web_page.py PAGE_DIR [RUNS]

A cold load starts a new browser (no compiled code cached); a warm load
reloads the page in a browser that has loaded it before. Then the frame
rate on the menu and during play, over ten seconds each, and how long the
visit after an update takes: from the reload of a page whose worker has a
newer build waiting beside it to the new build's menu, a new browser each
time. Figures only: nothing here passes or fails.
"""
import gzip
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser_session import BrowserSession  # noqa: E402
from harness import is_menu  # noqa: E402
from e2e_common import start_run  # noqa: E402
from kept_copy import open_menu, site_with_page, wait_for_worker  # noqa: E402
from update import make_build, menu_after_take_over, publish, wait_for_waiting  # noqa: E402


def first_frame_ms(session):
    session.open_page()
    session.wait_frames(1, timeout=120)
    return session.probe()["firstFrameAt"]


def frame_rate(session, seconds=10):
    start_frames, start = session.frames(), time.time()
    time.sleep(seconds)
    return (session.frames() - start_frames) / (time.time() - start)


def take_over_s(page):
    """Seconds from the reload of the visit after an update to the new
    build's menu: the page asks the waiting build to take over and loads
    afresh from it."""
    with BrowserSession("bench-take-over", page) as s:
        site, folder = site_with_page(s, page)
        s.serve(site)
        open_menu(s)
        wait_for_worker(s)
        publish(make_build(s, page, "B"), folder)
        open_menu(s)
        wait_for_waiting(s, "the new build to wait beside the old one")
        start = time.time()
        s.reload()
        menu_after_take_over(s, "the visit after the update")
        return time.time() - start


def main():
    page, runs = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3
    total = total_gz = 0
    for name in sorted(os.listdir(page)):
        with open(os.path.join(page, name), "rb") as f:
            data = f.read()
        gz = len(gzip.compress(data, 9))
        total, total_gz = total + len(data), total_gz + gz
        print("%-14s %9d bytes %9d gzipped (-9)" % (name, len(data), gz))
    print("%-14s %9d bytes %9d gzipped (-9)" % ("together", total, total_gz))

    cold, warm = [], []
    for _ in range(runs):
        with BrowserSession("bench-cold", page) as s:
            s.start_browser()
            cold.append(first_frame_ms(s))
    with BrowserSession("bench-warm", page) as s:
        s.start_browser()
        first_frame_ms(s)
        for _ in range(runs):
            warm.append(first_frame_ms(s))
        s.wait_for(is_menu, "the menu")
        menu_fps = frame_rate(s)
        start_run(s)
        play_fps = frame_rate(s)
    print("first frame, cold: median %.0f ms of %s" % (statistics.median(cold), ["%.0f" % v for v in cold]))
    print("first frame, warm: median %.0f ms of %s" % (statistics.median(warm), ["%.0f" % v for v in warm]))
    print("frames per second: menu %.1f, play %.1f" % (menu_fps, play_fps))

    take_over = [take_over_s(page) for _ in range(runs)]
    print("the visit after an update, reload to menu: median %.2f s of %s"
          % (statistics.median(take_over), ["%.2f" % v for v in take_over]))


if __name__ == "__main__":
    main()
