#!/bin/bash
# One test stage of `make test`: ctest in one build tree, timed, with
#   - the machine's cores given to ctest as quarters (resource "cpus"), so
#     that whole-unit tests, which mostly wait, run beside each other and
#     beside the tests that keep a core busy (cmake/vondrel.cmake),
#   - a temporary folder of the stage's own (TMPDIR), removed afterwards with
#     whatever a killed test left there (unit roots), and
#   - no program of the stage left running: a unit whose test was killed at
#     its time limit is found by that folder in its environment and ended.
# A failed stage ends with what each failed test said (failed_tests.py).
#
# Usage: run_stage.sh TREE JOBS CTEST-ARGS...   (environment passed through)
set -u
tree=$1
jobs=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

cd "$tree" || exit 1
quarters=$((jobs * 4))
cat > cpus.json <<EOF
{ "version": { "major": 1, "minor": 0 },
  "local": [ { "cpus": [ { "id": "0", "slots": $quarters } ] } ] }
EOF

# ctest starts the tests it knows to be longest first, from the costs it
# keeps of earlier runs; a tree that has none (a fresh clone) gets the
# project's record of the longest, so that they do not start last (above
# the cost of 1000 every whole-unit test has, cmake/vondrel.cmake).
costs=Testing/Temporary/CTestCostData.txt
if [ ! -s "$costs" ] && [ -f "$here/test_costs.txt" ]; then
  mkdir -p Testing/Temporary
  { grep -v '^#' "$here/test_costs.txt" | awk '{ print $1, 1, $2 + 1000 }'; echo ---; } > "$costs"
fi

# A short name: the unit's paths under it go into its fixed-size messages
# (100 bytes) and socket addresses (108), as they do under /tmp alone.
stage_tmp=$(mktemp -d /tmp/vst.XXXXXX)
start=$(date +%s)
TMPDIR=$stage_tmp ctest -j "$quarters" --resource-spec-file cpus.json --output-on-failure "$@"
status=$?
echo $(($(date +%s) - start)) > .test_seconds
# The stage's own record, kept from later ctest calls in the tree (a listing
# rewrites LastTest.log), for make test-times.
cp Testing/Temporary/LastTest.log .stage_test.log 2>/dev/null

# Programs still running with the stage's folder in their environment.
for env in /proc/[0-9]*/environ; do
  if grep -qsz "^TMPDIR=$stage_tmp\$" "$env" 2>/dev/null; then
    pid=${env#/proc/}
    pid=${pid%/environ}
    what=$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null)
    kill -KILL "$pid" 2>/dev/null && echo "ended a program the stage left running: $what"
  fi
done
rm -rf "$stage_tmp"

if [ $status -ne 0 ]; then
  python3 "$here/failed_tests.py" Testing/Temporary/LastTest.log
fi
exit $status
