#!/usr/bin/env python3
"""Writes the Windows zip: the game to unpack anywhere and run, for players
who would rather not install it.

Usage: make_zip.py OUT.zip DATE NAME=FILE...

Each FILE goes in under NAME, in the order given, stamped with DATE (the
release's, YYYY-MM-DD, from CHANGELOG.md) rather than its time on disk,
with the same permissions and compression every time: the same files give
the same bytes.
"""
import sys
import zipfile


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: make_zip.py OUT.zip YYYY-MM-DD NAME=FILE...")
    out, date = sys.argv[1], sys.argv[2]
    year, month, day = (int(part) for part in date.split("-"))
    with zipfile.ZipFile(out, "w") as archive:
        for entry in sys.argv[3:]:
            name, _, path = entry.partition("=")
            with open(path, "rb") as f:
                data = f.read()
            info = zipfile.ZipInfo(name, date_time=(year, month, day, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            # Made on "MS-DOS", as Windows' own zips are: no Unix owner or
            # mode bits for Explorer to puzzle over.
            info.create_system = 0
            info.external_attr = 0
            archive.writestr(info, data, compresslevel=9)


if __name__ == "__main__":
    main()
