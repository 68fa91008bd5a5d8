#!/usr/bin/python3
"""Fails when a product archive still holds a stand-in.

    check_product_archives.py ARCHIVE...

A stand-in is code that answers in place of a module not built yet: it
lives in a source file whose name says so ("standin", "stand_in") or
defines calls named so (StandIn, STANDIN, ...). Test helpers belong in the
tests, and a finished module has no stand-in left in the product. Every
archive given is read with nm, and the check reports:

- a member (object file) whose name says stand-in;
- a global definition whose (demangled) name says stand-in;
- a symbol that a stand-in member and another member both define (strong:
  code or data): in static archives the linker takes the first member
  that defines a missing symbol, so a stand-in left beside the real
  module keeps answering in its place without a duplicate-symbol error.

Words that merely contain the letters ("standing", "outstanding") are not
stand-ins.
"""
import collections
import os
import re
import subprocess
import sys

STRONG = set("TDBRGS")

# stand_in, standins, STAND_IN, STANDIN, StandIn, StandIns as a word or a
# camel-case part; not "standing" nor "outstanding".
STAND_IN = re.compile(r"(?<![A-Za-z])stand_?ins?(?![a-z])|(?<![A-Z])STAND_?INS?(?![A-Z])|StandIns?(?![a-z])")


def named_stand_in(name):
    return STAND_IN.search(name) is not None


def defined_symbols(archive):
    """(member, type, symbol) of every global definition in the archive."""
    out = subprocess.run(["nm", "-A", "-g", "--defined-only", archive],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        # archive:member:address type symbol
        fields = line.split()
        if len(fields) != 3:
            continue
        place = fields[0].split(":")
        if len(place) < 3:
            continue
        yield place[-2], fields[1], fields[2]


def members(archive):
    out = subprocess.run(["ar", "t", archive], capture_output=True, text=True, check=True).stdout
    return [m for m in out.splitlines() if m]


def demangle(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    shown = out.splitlines()
    return shown if len(shown) == len(names) else names


def main(archives):
    if not archives:
        print("usage: check_product_archives.py ARCHIVE...", file=sys.stderr)
        return 2
    faults = 0
    where = collections.defaultdict(list)
    named = []  # (archive, member, symbol)
    for archive in archives:
        base = os.path.basename(archive)
        for member in members(archive):
            if named_stand_in(member):
                print("stand-in member %s in %s" % (member, base))
                faults += 1
        for member, kind, symbol in defined_symbols(archive):
            if kind.upper() in STRONG:
                where[symbol].append((base, member))
            named.append((base, member, symbol))

    shown = demangle([n[2] for n in named])
    for (base, member, _), name in sorted(zip(named, shown), key=lambda n: n[1]):
        if named_stand_in(name):
            print("stand-in symbol %s in %s(%s)" % (name, base, member))
            faults += 1

    clashes = []
    for symbol, places in where.items():
        standins = [p for p in places if named_stand_in(p[1])]
        real = [p for p in places if not named_stand_in(p[1])]
        if standins and real:
            clashes.append((symbol, standins, real))
    names = demangle([c[0] for c in clashes])
    for (symbol, standins, real), name in sorted(zip(clashes, names), key=lambda c: c[1]):
        print("stand-in and real definition of %s: stand-in in %s, real in %s" % (
            name, ", ".join("%s(%s)" % p for p in standins), ", ".join("%s(%s)" % p for p in real)))
        faults += 1

    if faults:
        print("%d stand-in findings in the product archives: move test helpers into the tests, "
              "give real code its own name, delete the rest" % faults)
        return 1
    print("no stand-in in %d archives (%d symbols)" % (len(archives), len(where)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
