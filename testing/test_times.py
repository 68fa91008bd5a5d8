#!/usr/bin/env python3
"""Where the time of `make test` went: a table printed at its end.

Reads what the last run left in each build tree and prints:
  - each tree's build: wall time and the compile time summed over the cores
    (from ninja's log of its last build, .ninja_log),
  - each test stage: wall time, tests run, failed, and the seconds summed
    over its tests (from ctest's record, Testing/Temporary/LastTest.log),
  - the number of tests per label in each stage (ctest --show-only=json-v1),
  - the slowest tests of all stages.

Usage: test_times.py [--slowest N] [--costs FILE] STAGE=TREE [STAGE=TREE ...]
With --costs, it also writes FILE: the tests of 20 seconds or more, each with
the larger of its stages' seconds, longest first (testing/test_costs.txt,
which testing/run_stage.sh gives ctest in a tree that has not run before).
       e.g. test_times.py fuzz=build-fuzz tsan=build-tsan asan=build rel=build-rel
A tree without a test record is shown with its build only.
The make file writes, before each build, the number of lines ninja's log
holds (TREE/.ninja_log.mark), so that only the last build is counted; without
the mark every step in the log counts.
"""
import datetime
import json
import os
import re
import subprocess
import sys
from collections import Counter, defaultdict


def build_figures(tree):
    """(wall seconds, compile core-seconds, steps) of the tree's last build."""
    path = os.path.join(tree, ".ninja_log")
    try:
        lines = open(path, encoding="utf-8", errors="replace").read().splitlines()
    except OSError:
        return None
    first = 1
    try:
        first = max(1, int(open(path + ".mark").read().strip()))
    except (OSError, ValueError):
        pass
    if first >= len(lines):  # ninja rewrote its log since the mark
        first = 1
    starts, ends, cpu, steps = [], [], 0.0, 0
    seen = set()
    for line in lines[first:]:
        parts = line.split("\t")
        if len(parts) < 4 or line.startswith("#"):
            continue
        start, end, output = int(parts[0]), int(parts[1]), parts[3]
        key = (start, end, parts[2])
        if key in seen:  # one step with several outputs is listed once each
            continue
        seen.add(key)
        starts.append(start)
        ends.append(end)
        cpu += (end - start) / 1000.0
        steps += 1
    if not steps:
        return (0.0, 0.0, 0)
    return ((max(ends) - min(starts)) / 1000.0, cpu, steps)


def build_wall(tree):
    """The build's wall time as the make file measured it, else None."""
    try:
        return float(open(os.path.join(tree, ".build_seconds")).read().split()[0])
    except (OSError, ValueError, IndexError):
        return None


TIME_RE = re.compile(r"^(Start|End) testing: (.*?)$", re.M)
TEST_RE = re.compile(
    r'^\d+/\d+ Test: ([^\n]+)\n.*?^Test time =\s*([\d.]+) sec\n-+\n(Test Passed\.|Test Pass Reason:|Test Failed\.|Test Not Run\.|.*?)$',
    re.M | re.S)


def parse_when(text):
    for fmt in ("%b %d %H:%M %Z", "%b %d %H:%M"):
        try:
            return datetime.datetime.strptime(text.strip(), fmt)
        except ValueError:
            pass
    return None


def stage_figures(tree):
    """Per-test seconds and outcome, and the stage's wall seconds."""
    # The stage's own copy (testing/run_stage.sh); a later ctest call in the
    # tree, even a listing, rewrites LastTest.log.
    path = os.path.join(tree, ".stage_test.log")
    if not os.path.exists(path):
        path = os.path.join(tree, "Testing", "Temporary", "LastTest.log")
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return None
    tests = {}
    for m in TEST_RE.finditer(text):
        # A skipped test passes with a reason (the skip expression found).
        tests[m.group(1)] = (float(m.group(2)), m.group(3).startswith(("Test Passed", "Test Pass Reason")))
    wall = None
    try:
        wall = float(open(os.path.join(tree, ".test_seconds")).read().split()[0])
    except (OSError, ValueError, IndexError):
        stamps = dict((k, parse_when(v)) for k, v in TIME_RE.findall(text))
        if stamps.get("Start") and stamps.get("End"):
            wall = (stamps["End"] - stamps["Start"]).total_seconds()
    return tests, wall


def labels(tree, names):
    """Each test's labels, from the tree's ctest listing."""
    try:
        out = subprocess.run(["ctest", "--show-only=json-v1"], cwd=tree, capture_output=True, text=True,
                             timeout=600).stdout
        listing = json.loads(out)
    except (OSError, ValueError, subprocess.SubprocessError):
        return {}
    result = {}
    for t in listing.get("tests", []):
        for p in t.get("properties", []):
            if p.get("name") == "LABELS":
                result[t["name"]] = list(p.get("value", []))
    return result


def minutes(seconds):
    if seconds is None:
        return "-"
    return f"{seconds / 60:.1f} min"


def main(argv):
    slowest = 25
    costs = None
    pairs = []
    i = 0
    while i < len(argv):
        if argv[i] == "--slowest":
            slowest = int(argv[i + 1])
            i += 2
            continue
        if argv[i] == "--costs":
            costs = argv[i + 1]
            i += 2
            continue
        stage, _, tree = argv[i].partition("=")
        pairs.append((stage, tree))
        i += 1

    print("== make test: where the time went")
    print(f"{'tree':<12} {'build wall':>11} {'compile (cores)':>16} {'steps':>6}")
    for stage, tree in pairs:
        figures = build_figures(tree)
        if figures is None:
            print(f"{tree:<12} {'-':>11} {'-':>16} {'-':>6}")
            continue
        wall = build_wall(tree)
        print(f"{tree:<12} {minutes(wall if wall is not None else figures[0]):>11} "
              f"{minutes(figures[1]):>16} {figures[2]:>6}")

    print()
    print(f"{'stage':<8} {'tree':<12} {'wall':>9} {'tests':>6} {'failed':>6} {'test-seconds':>13}")
    every = []
    per_label = defaultdict(Counter)
    stages = []
    for stage, tree in pairs:
        figures = stage_figures(tree)
        if figures is None:
            continue
        tests, wall = figures
        stages.append(stage)
        failed = sum(1 for _, ok in tests.values() if not ok)
        total = sum(s for s, _ in tests.values())
        print(f"{stage:<8} {tree:<12} {minutes(wall):>9} {len(tests):>6} {failed:>6} {total:>13.0f}")
        named = labels(tree, tests)
        for name, (seconds, ok) in tests.items():
            every.append((seconds, stage, name, ok))
            for label in named.get(name, ["(none)"]):
                per_label[label][stage] += 1

    if per_label:
        print()
        print("tests per label and stage")
        print(f"{'label':<22}" + "".join(f"{s:>8}" for s in stages))
        for label in sorted(per_label):
            print(f"{label:<22}" + "".join(f"{per_label[label][s]:>8}" for s in stages))

    if every:
        print()
        print(f"the {slowest} slowest tests")
        for seconds, stage, name, ok in sorted(every, reverse=True)[:slowest]:
            print(f"{seconds:8.1f} s  {stage:<6} {name}{'' if ok else '  (failed)'}")

    if costs:
        write_costs(costs, every)


def write_costs(path, every):
    longest = {}
    for seconds, _, name, _ in every:
        # ctest's cost record separates its fields by spaces.
        if seconds >= 20 and " " not in name:
            longest[name] = max(longest.get(name, 0.0), seconds)
    with open(path, "w", encoding="utf-8") as out:
        out.write("# The longest tests, each with its seconds in a whole run (the larger of the\n"
                  "# sanitizer stages), for ctest to start them first in a tree that has not\n"
                  "# run before (testing/run_stage.sh). Written by testing/test_times.py --costs.\n")
        for name, seconds in sorted(longest.items(), key=lambda item: (-item[1], item[0])):
            out.write(f"{name} {seconds:.0f}\n")


if __name__ == "__main__":
    main(sys.argv[1:])
