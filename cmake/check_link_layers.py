#!/usr/bin/python3
"""Checks the sub-layers of one library by its object files.

The include check sees every #include; a function declared in a lower
sub-layer's header and defined in a higher one escapes it and binds upward
at link time. This reads the symbols of each sub-folder's objects (nm) and
fails on an undefined symbol of a lower sub-folder that a higher one, or
another sub-folder of its own row, defines.

    check_link_layers.py OBJECT_DIR ROW [ROW ...]
    check_link_layers.py --fixture CXX

OBJECT_DIR is the library's CMakeFiles/<target>.dir; each ROW names the
sub-folders of one sub-layer, lowest first, separated by blanks (as in
cmake/layers.cmake). --fixture checks the check: it compiles a lower
sub-folder calling a function of a higher one with CXX and must fail there.
"""

import subprocess
import sys
import tempfile
from pathlib import Path


def symbols(objects):
    """(object, type, name) of every global symbol, undefined ones typed U."""
    out = subprocess.run(["nm", "-A", "-C", "-g", *map(str, objects)], capture_output=True, text=True,
                         check=True).stdout
    for line in out.splitlines():
        path, _, rest = line.partition(": ") if ": " in line else line.partition(":")
        fields = rest.split(None, 2) if not rest.lstrip().startswith("U ") else ["", *rest.split(None, 1)]
        if len(fields) == 3:
            yield Path(path), fields[1], fields[2]


def fixture(cxx):
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        sources = {"low/t_low.cpp": "void vHigh(void);\nvoid vLow(void) { vHigh(); }\n",
                   "high/t_high.cpp": "void vHigh(void) {}\n"}
        for name, text in sources.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
            subprocess.run([cxx, "-c", str(root / name), "-o", str(root / (name + ".o"))], check=True)
        return main(["", str(root), "low", "high"])


def main(argv):
    if len(argv) == 3 and argv[1] == "--fixture":
        return fixture(argv[2])
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    root = Path(argv[1])
    level = {}
    for n, row in enumerate(argv[2:]):
        for name in row.split():
            level[name] = n
    defined = {}
    undefined = []
    sub_of = {}
    for sub in level:
        for obj in sorted((root / sub).glob("*.o")):
            sub_of[obj] = sub
    if sub_of:
        for obj, kind, name in symbols(sub_of):
            sub = sub_of.get(obj)
            if sub is None:
                continue
            if kind == "U":
                undefined.append((sub, obj.name, name))
            elif kind in "TDBRVWu":
                defined.setdefault(name, (sub, obj.name))
    if not defined:
        print(f"no objects under {root}", file=sys.stderr)
        return 2
    bad = []
    for sub, name, sym in undefined:
        if sym not in defined:
            continue
        dsub, dname = defined[sym]
        if level[dsub] > level[sub] or (level[dsub] == level[sub] and dsub != sub):
            bad.append(f"{sub}/{name} uses {sym}, defined in {dsub}/{dname}")
    for b in sorted(set(bad)):
        print(b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
