#!/usr/bin/python3
"""Fails when a stand-in and the real thing define the same symbol.

    check_standins.py ARCHIVE...

A stand-in lives in a source file whose name contains "standin" and keeps
the name of the call it stands in for. In static archives the linker takes
the first member that defines a missing symbol, so once the real module
lands, a stand-in that was not deleted keeps answering in its place without
a duplicate-symbol error. Every archive given is read with nm; a symbol
defined (strong: code or data) by a stand-in member and by any other member
of the archives is reported with both places, and the check fails.
"""
import collections
import os
import subprocess
import sys

STRONG = set("TDBRGS")


def defined_symbols(archive):
    """(member, symbol) of every strong global definition in the archive."""
    out = subprocess.run(["nm", "-A", "-g", "--defined-only", archive],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        # archive:member:address type symbol
        fields = line.split()
        if len(fields) != 3 or fields[1] not in STRONG:
            continue
        place = fields[0].split(":")
        if len(place) < 3:
            continue
        yield place[-2], fields[2]


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    shown = out.splitlines()
    return shown if len(shown) == len(names) else names


def main(archives):
    if not archives:
        print("usage: check_standins.py ARCHIVE...", file=sys.stderr)
        return 2
    where = collections.defaultdict(list)
    for archive in archives:
        for member, symbol in defined_symbols(archive):
            where[symbol].append((os.path.basename(archive), member))
    clashes = []
    for symbol, places in where.items():
        standins = [p for p in places if "standin" in p[1]]
        real = [p for p in places if "standin" not in p[1]]
        if standins and real:
            clashes.append((symbol, standins, real))
    names = demangle([c[0] for c in clashes])
    for (symbol, standins, real), name in sorted(zip(clashes, names), key=lambda c: c[1]):
        print("stand-in and real definition of %s: stand-in in %s, real in %s" % (
            name, ", ".join("%s(%s)" % p for p in standins), ", ".join("%s(%s)" % p for p in real)))
    if clashes:
        print("%d symbols are defined by a stand-in and by the real module: "
              "delete the stand-ins and wire the real calls" % len(clashes))
        return 1
    print("no stand-in shadows a real definition in %d archives (%d symbols)" % (len(archives), len(where)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
