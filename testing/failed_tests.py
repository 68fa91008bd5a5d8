#!/usr/bin/env python3
"""What each failed test said, in a few lines, after ctest's own summary.

ctest prints a failed test's output where the test ended, which in a long
run lies far above the end; a reader who sees only the last lines of a run
learns the failed tests' names and nothing of why. This reads ctest's
record of the run (Testing/Temporary/LastTest.log) and prints, for each
failed test, its first failure line and the few lines that follow it.
"""
import re
import sys

LINES_PER_FAILURE = 4
TESTS = 4


def main(path):
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError as e:
        print(f"no record of the run: {e}")
        return
    failed = []
    for m in re.finditer(r"^\d+/\d+ Testing: (.*?)\n(.*?)^Test (Failed|Passed|Not Run)", text, re.M | re.S):
        if m.group(3) != "Passed":
            failed.append((m.group(1), m.group(2)))
    for name, body in failed[:TESTS]:
        lines = body.splitlines()
        picked = lines[-LINES_PER_FAILURE:]
        for i, line in enumerate(lines):
            if re.search(r"Failure$|: Failure|ERROR: |Exception|Timeout|FATAL", line):
                picked = [l for l in lines[i:i + 1 + LINES_PER_FAILURE] if not l.startswith("Google Test trace")]
                break
        print(f"--- {name}")
        for line in picked:
            print("    " + line[:300])
    if len(failed) > TESTS:
        print(f"--- and {len(failed) - TESTS} more")


if __name__ == "__main__":
    main(sys.argv[1])
