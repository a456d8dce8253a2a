#!/usr/bin/env python3
"""Turns CHANGELOG.md, the players' list of releases, into the two forms a
distribution reads: the Debian changelog (usr/share/doc/PACKAGE/changelog.gz
once compressed) and the <releases> element of the AppStream metadata.

Usage: release_notes.py CHANGELOG.md PACKAGE MAINTAINER DEBIAN_OUT RELEASES_OUT

CHANGELOG.md is kept to a form both can carry without loss: a heading
"## VERSION (YEAR-MONTH-DAY)" per release, newest first, each followed by
"- " items whose continuation lines are indented by two spaces. Anything else
after the first heading is an error, so a change can never silently drop out
of the package. Outputs are rewritten only when their text changes, so an
unchanged changelog does not make the build redo the steps that use them.
"""
import datetime
import email.utils
import re
import sys
from xml.sax.saxutils import escape

HEADING = re.compile(r"## (\d+\.\d+\.\d+) \((\d{4}-\d{2}-\d{2})\)$")
# lintian wants Debian changelog lines no longer than 80 characters; an item
# line becomes two characters longer there.
MAX_LINE = 78


def fail(line_number, message):
    sys.exit(f"CHANGELOG.md:{line_number}: {message}")


def read_releases(path):
    """[(version, date, [item lines, ...]), ...], newest first."""
    releases = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for number, line in enumerate(lines, 1):
        if not releases and not line.startswith("## "):
            continue  # the introduction
        if line.startswith("## "):
            match = HEADING.match(line)
            if not match:
                fail(number, f"a release heading reads '## 1.2.3 (2026-12-31)', not '{line}'")
            version, date = match.groups()
            try:
                date = datetime.date.fromisoformat(date)
            except ValueError:
                fail(number, f"{date} is not a date")
            releases.append((version, date, []))
        elif line.startswith("- "):
            releases[-1][2].append([line[2:]])
        elif line.startswith("  ") and line.strip() and releases[-1][2]:
            releases[-1][2][-1].append(line[2:])
        elif line.strip():
            fail(number, "after the first release heading, every line is a heading, "
                         "a '- ' item, an item's continuation indented by two spaces, or blank")
        if len(line) > MAX_LINE:
            fail(number, f"longer than {MAX_LINE} characters")
    if not releases:
        sys.exit("CHANGELOG.md: no release heading")
    for (version, date, items), (older, older_date, _) in zip(releases, releases[1:]):
        if version_key(version) <= version_key(older) or date < older_date:
            sys.exit(f"CHANGELOG.md: {version} ({date}) is listed above {older} ({older_date}): newest first")
    for version, _, items in releases:
        if not items:
            sys.exit(f"CHANGELOG.md: release {version} lists no changes")
    return releases


def version_key(version):
    return tuple(int(part) for part in version.split("."))


def debian_changelog(releases, package, maintainer):
    entries = []
    for index, (version, date, items) in enumerate(releases):
        # CHANGELOG.md gives days; Debian wants each entry later than the one
        # below it, so a release comes a minute after each older one of its day.
        older_same_day = sum(1 for _, older_date, _ in releases[index + 1:] if older_date == date)
        when = datetime.datetime.combine(date, datetime.time(), datetime.timezone.utc) + \
            datetime.timedelta(minutes=older_same_day)
        body = []
        for item in items:
            body.append("  * " + item[0])
            body.extend("    " + line for line in item[1:])
        entries.append(f"{package} ({version}) unstable; urgency=medium\n\n"
                       + "\n".join(body) + "\n\n"
                       + f" -- {maintainer}  {email.utils.format_datetime(when)}\n")
    return "\n".join(entries)


def appstream_releases(releases):
    out = ["  <releases>"]
    for version, date, items in releases:
        out.append(f'    <release version="{version}" date="{date.isoformat()}">')
        out.append("      <description>")
        out.append("        <ul>")
        for item in items:
            text = " ".join(line.strip() for line in item)
            out.append(f"          <li>{escape(text)}</li>")
        out.append("        </ul>")
        out.append("      </description>")
        out.append("    </release>")
    out.append("  </releases>")
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    changelog, package, maintainer, debian_out, releases_out = sys.argv[1:]
    releases = read_releases(changelog)
    write_if_changed(debian_out, debian_changelog(releases, package, maintainer))
    write_if_changed(releases_out, appstream_releases(releases))


if __name__ == "__main__":
    main()
