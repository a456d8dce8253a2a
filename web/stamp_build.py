#!/usr/bin/env python3
"""Names a build of the page after its content, so that no one bumps a
number by hand and a new build always reaches the players who installed it.

    stamp_build.py FOLDER [PAGE_TEMPLATE WORKER_TEMPLATE]

Writes FOLDER/index.html and FOLDER/service-worker.js from the templates (by
default the two files already in FOLDER, stamped or not, so a folder can be
stamped again after a change): the build's name goes into both, and the
SHA-256 of every file the worker keeps into the worker. The name is a hash of
every file of the folder with the stamps left out, the worker's own code
included, so the same files always give the same name.
"""
import hashlib
import json
import os
import re
import sys

PAGE = "index.html"
WORKER = "service-worker.js"
# The lines the stamps go into, as the templates write them.
PAGE_STAMP = re.compile(r'^(  var BUILD = )"[^"]*";', re.M)
WORKER_BUILD = re.compile(r'^(const BUILD = )"[^"]*";', re.M)
WORKER_FILES = re.compile(r"^(const FILES = )\{.*?\};$", re.M | re.S)


def stamp(pattern, text, value, what):
    stamped, count = pattern.subn(lambda m: m.group(1) + value + ";", text)
    if count != 1:
        raise SystemExit("stamp_build: %s has %d places for its stamp, not one" % (what, count))
    return stamped


def write(path, text):
    """Under its name only once complete."""
    with open(path + ".tmp", "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main():
    if len(sys.argv) not in (2, 4):
        raise SystemExit(__doc__)
    folder = sys.argv[1]
    page_template, worker_template = sys.argv[2:] or [os.path.join(folder, n) for n in (PAGE, WORKER)]
    with open(page_template, encoding="utf-8") as f:
        page = stamp(PAGE_STAMP, f.read(), '""', page_template)
    with open(worker_template, encoding="utf-8") as f:
        worker = stamp(WORKER_FILES, stamp(WORKER_BUILD, f.read(), '""', worker_template), "{}", worker_template)

    kept = sorted(n for n in os.listdir(folder)
                  if n not in (PAGE, WORKER) and not n.endswith(".tmp") and os.path.isfile(os.path.join(folder, n)))
    contents = {PAGE: page.encode("utf-8"), WORKER: worker.encode("utf-8")}
    for name in kept:
        with open(os.path.join(folder, name), "rb") as f:
            contents[name] = f.read()
    whole = hashlib.sha256()
    for name in sorted(contents):
        whole.update(("%s %s\n" % (name, hashlib.sha256(contents[name]).hexdigest())).encode("utf-8"))
    build = whole.hexdigest()[:16]

    page = stamp(PAGE_STAMP, page, json.dumps(build), page_template)
    contents[PAGE] = page.encode("utf-8")
    files = {name: hashlib.sha256(contents[name]).hexdigest() for name in sorted([PAGE] + kept)}
    worker = stamp(WORKER_BUILD, worker, json.dumps(build), worker_template)
    worker = stamp(WORKER_FILES, worker, json.dumps(files, indent=2), worker_template)
    write(os.path.join(folder, PAGE), page)
    write(os.path.join(folder, WORKER), worker)


if __name__ == "__main__":
    main()
